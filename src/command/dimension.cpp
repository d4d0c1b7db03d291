/*
 * Turns decimal text into wrapped 32-bit dimensions and their product.
 */
#include "command/dimension.hpp"

#include <cstdlib>

std::int32_t LireDimension(const char* texte) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::strtoll(texte, nullptr, 10)));
}

std::int32_t CompterPixels(std::int32_t Dim1, std::int32_t Dim2) {
  // Unsigned because signed overflow is undefined; 65536 x 65536 gives 0.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(Dim1) * static_cast<std::uint32_t>(Dim2));
}
