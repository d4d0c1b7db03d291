#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "planes/console.hpp"
#include "planes/progression.hpp"

// Pixels read, converted and written at a time: memory does not depend on the image.
inline constexpr std::int32_t kPixelsParTranche = 1 << 16;

// One file that a conversion reads: the interleaved image (3 bytes a pixel) or a plane (1).
struct Source {
  int fd;
  unsigned char* tampon;  // room for a chunk of pixels
  std::size_t octetsParPixel;
};
inline constexpr std::size_t kSourcesMax = 3;  // LirePixels takes at most this many

struct Arrivee {
  std::int32_t complets;  // pixels whole in every source
  int source;             // the source that ended or failed first, or -1 when all are whole
  bool erreur;            // that source failed to read, rather than ended
};

// Reads up to `pixels` pixels from each source, the first of them being pixel `premier`
// of the image, and prints their progress lines as the reads go. The pixel awaited is
// the first one that the slowest source (the first of them, in their order) has not
// delivered: before each wait, the lines up to that pixel's are printed and sent out,
// and that source is read. The lines of the other pixels a read brings follow when it
// returns. On return, the lines run to the last whole pixel, or to the one awaited
// when a source ended or failed.
Arrivee LirePixels(Console& console, Progression& progression, std::span<const Source> sources, std::int32_t premier,
                   std::int32_t pixels);
