#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <ostream>
#include <string>

#include "planes/versions.hpp"

// Tests run once for each build of a fast loop (src/planes/versions.hpp): a build that
// this processor cannot run is skipped, and says so, so that the log shows which ran.
template <typename Fonction>
class ParVersion : public testing::TestWithParam<Version<Fonction>> {
 protected:
  void SetUp() override {
    if (!this->GetParam().disponible()) GTEST_SKIP() << "not run: this processor lacks " << this->GetParam().nom;
  }
};

template <typename Fonction>
void PrintTo(const Version<Fonction>& version, std::ostream* flux) {
  *flux << version.nom;
}

// The build's name in the test's ("x86-64-v4" as "x86_64_v4"): letters, digits, '_'.
template <typename Fonction>
std::string NomDeVersion(const testing::TestParamInfo<Version<Fonction>>& info) {
  std::string nom = info.param.nom;
  for (char& c : nom)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return nom;
}

// Pixel counts around the vector widths (16 to 64 bytes, 64 pixels a step for the widest
// permutes, whose tails are the plain loop) and around the conversion's chunk.
inline constexpr std::size_t kTailles[] = {0,   1,   2,   3,   5,   7,    8,    15,    16,    17,    31,    32,
                                           33,  63,  64,  65,  100, 127,  128,  129,   191,   192,   193,   1000,
                                           4095, 65535, 65536, 65537, 131072};
