#pragma once

#include "console.hpp"
#include "noms.hpp"
#include "separation.hpp"

// Opens the input, then probes and creates the red, green and blue results in that
// order. Returns only when the input is open and all three results were created by
// this run; otherwise prints why and ends the process with status 1. A result found
// present is never opened: every absent one is still created before the run gives up.
Fichiers OuvrirFichiers(Console& console, const NomsFichiers& noms);
