#pragma once

#include <optional>
#include <string>

#include "command/noms.hpp"
#include "planes/console.hpp"
#include "planes/fichier.hpp"

// Opens a file to read from its start, showing what was printed first (a FIFO waits for
// its writer). A directory, or a file that cannot be opened, ends the run with
// "Impossible d'ouvrir NAME en lecture ".
Fichier OuvrirEntree(Console& console, const std::string& nom);

// Creates a result exclusively, never following a link, so that no run ever writes into
// a file it did not create. The file, or nothing when the name is taken (by anything,
// even a dangling link): that is reported with "Le fichier NAME existe deja ". Any other
// failure ends the run with "Impossible d'ouvrir NAME en ajout".
std::optional<Fichier> CreerResultat(Console& console, const std::string& nom);

// Opens the input, then creates the red, green and blue results in that order. Returns
// only when the input is open and all three results were created by this run;
// otherwise ends the process with status 1. A result found present is never opened:
// every absent one is still created before the run gives up.
Fichiers OuvrirFichiers(Console& console, const NomsFichiers& noms);

// Opens the red, green and blue planes in that order, then creates the image. Returns
// only when all four are open and the image was created by this run; otherwise ends
// the process with status 1, the image untouched when a plane cannot be opened.
FichiersReunion OuvrirFichiersReunion(Console& console, const NomsFichiers& noms);
