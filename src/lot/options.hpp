#pragma once

#include <vector>

#include "lot/consigne.hpp"

// The runner's command line.
struct Options {
  bool reunir = false;
  Mode mode = Mode::Convertir;
  bool court = false;            // -c: short reports
  int conversions = 0;           // -j; 0 when not given
  std::vector<const char*> listes;  // -a: files of names, "-" for standard input
  int tranche = 0, tranches = 1;  // -t K/N
  const char* dim1 = nullptr;
  const char* dim2 = nullptr;
  std::vector<const char*> noms;  // those given as operands
};

// Reads the command line as getopt_long-based tools do: a flag may be repeated, -a
// given again adds a list, -j and -t given again must say the same, -k, -n and -p
// exclude each other. --help and --version print on standard output and end the
// process; a mistake is named on standard error, followed by the usage, and ends it
// with status 2.
Options LireLaLigne(int argc, char** argv);

// What standard error names the runner by, before each of its messages.
inline constexpr const char* kPrefixe = "lot-plans: ";
