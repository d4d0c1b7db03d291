#pragma once

#include <cstdint>

#include "planes/console.hpp"
#include "planes/fichier.hpp"

// Moves NbPixels pixels from the three planes into the interleaved image, one progress
// line per pixel, then closes the four files. Ends the process with status 1 when a
// plane ends early or fails, or the image cannot be written; the image then holds
// exactly the pixels whole in all three planes.
void ReunirPlans(Console& console, const FichiersReunion& fichiers, std::int32_t NbPixels);
