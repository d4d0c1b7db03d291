/*
 * Turns the two dimension arguments into the pixel count and file sizes shared by the batch.
 */
#include "lot/consigne.hpp"

#include "command/dimension.hpp"

Consigne Consigner(bool reunir, Mode mode, bool court, const char* dim1, const char* dim2) {
  const std::int32_t NbPixels = CompterPixels(LireDimension(dim1), LireDimension(dim2));
  // Widened to 64 bits before tripling; a negative count gives sizes of 0.
  const std::int64_t pixels = NbPixels > 0 ? NbPixels : 0;
  return {reunir, mode, court, dim1, dim2, NbPixels, reunir ? pixels : 3 * pixels, reunir ? 3 * pixels : pixels, Decompter(NbPixels)};
}
