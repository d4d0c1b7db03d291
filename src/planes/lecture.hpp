#pragma once

#include <cstdint>

#include "console.hpp"
#include "descripteur.hpp"
#include "progression.hpp"

// Reads up to `pixels` pixels into `entree` (3 bytes each), the first of them being
// pixel `premier` of the image, and prints their progress lines as the reads go: before
// each wait for the input, the lines up to the pixel awaited are printed and flushed, so
// that each line comes before its pixel's bytes are read and is seen before the wait.
// On return, the lines run to the last pixel read in full, or to the incomplete one.
Lecture LirePixels(Console& console, Progression& progression, int fd, unsigned char* entree,
                   std::int32_t premier, std::int32_t pixels);
