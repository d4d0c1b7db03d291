#pragma once

#include "planes/console.hpp"

// Sets the process up for a run, then checks that there are the three arguments:
// otherwise prints "Le nombre de parametres est incorrect" and ends with status 1.
// Returns the console on standard output. Over a file-size limit a write fails and is
// reported instead of killing the run; out of memory, what was printed is sent out and
// the run ends with status 1, with nothing on standard error.
Console& Demarrer(int argc);
