#pragma once

#include <cstdint>

#include "command/noms.hpp"
#include "planes/console.hpp"

// What a run starts from: the console on standard output, the names and the pixel count.
struct Depart {
  Console& console;
  NomsFichiers noms;
  std::int32_t NbPixels;
};

// Sets the process up for a run, checks that there are the three arguments (otherwise
// prints "Le nombre de parametres est incorrect" and ends with status 1), takes the
// names and the dimensions, and prints the generic name. Over a file-size limit a write
// fails and is reported instead of killing the run; a reader of the report that goes
// away is a lost report, as a full device is (status 1, nothing more written to it);
// out of memory, what was printed is sent out and the run ends with status 1, with
// nothing on standard error.
Depart Demarrer(int argc, char** argv);

// The exit status of a run that went to its end: 1 if the report was lost.
int Terminer(Console& console);
