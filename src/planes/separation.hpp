#pragma once

#include <cstdint>

#include "planes/console.hpp"
#include "planes/fichier.hpp"

// Moves NbPixels pixels from the input into the three planes, one progress line per
// pixel, then closes the four files. Ends the process with status 1 on a short input,
// a read error or a write error; the planes then hold exactly the pixels read in full.
void SeparerPlans(Console& console, const Fichiers& fichiers, std::int32_t NbPixels);
