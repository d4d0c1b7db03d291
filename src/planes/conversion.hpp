#pragma once

#include <cstdint>
#include <span>

#include "planes/console.hpp"
#include "planes/fichier.hpp"
#include "planes/lecture.hpp"

// What a conversion reads and writes, and how it turns one chunk of pixels, read whole
// into its sources' buffers, into the bytes of the files it writes.
struct Conversion {
  std::span<const Source> sources;
  std::span<const Fichier* const> lus;     // the file of each source, in their order
  std::span<const Fichier* const> ecrits;  // closed after those read
  void (*ecrireTranche)(Console& console, std::span<const Fichier* const> ecrits, std::int32_t pixels);
};

// Prints the count, then converts NbPixels pixels a chunk at a time, one progress line per
// pixel, closes every file and prints the closing line. A source that ends or fails
// ends the process with status 1 once the pixels whole in every source are written.
void Convertir(Console& console, const Conversion& conversion, std::int32_t NbPixels);
