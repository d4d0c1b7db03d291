#pragma once

#include <cstdint>
#include <string>

#include "console.hpp"

// Pixels read, split and written at a time: memory does not depend on the image.
inline constexpr std::int32_t kPixelsParTranche = 1 << 16;

// An open file and the name it is reported by.
struct Fichier {
  int fd;
  std::string nom;
};

struct Fichiers {
  Fichier FicIn;    // interleaved input, read from its start
  Fichier FicResR;  // the red, green and blue planes, empty and open for writing
  Fichier FicResV;
  Fichier FicResB;
};

// Moves NbPixels pixels from the input into the three planes, one progress line per
// pixel, then closes the four files. Ends the process with status 1 on a short input,
// a read error or a write error; the planes then hold exactly the pixels read in full.
void SeparerPlans(Console& console, const Fichiers& fichiers, std::int32_t NbPixels);
