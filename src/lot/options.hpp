#pragma once

#include <string>
#include <vector>

#include "lot/consigne.hpp"

// The runner's command line.
struct Options {
  bool reunir = false;
  Mode mode = Mode::Convertir;
  int conversions = 0;           // -j; 0 when not given
  const char* liste = nullptr;   // -a: a file of names, "-" for standard input
  int tranche = 0, tranches = 1;  // -t K/N
  const char* dim1 = nullptr;
  const char* dim2 = nullptr;
  std::vector<std::string> noms;  // those given as operands
};

// Reads the command line as getopt-based tools do. --help and --version print on
// standard output and end the process; a mistake is named on standard error, followed
// by the usage, and ends it with status 2.
Options LireLaLigne(int argc, char** argv);

// What standard error names the runner by, before each of its messages.
inline constexpr const char* kPrefixe = "lot-plans: ";
