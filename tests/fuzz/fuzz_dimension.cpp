// The two dimension texts and the pixel count, against plain arithmetic on the values
// strtoll returns. The input is split at its first zero byte into the two texts.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "command/dimension.hpp"

namespace {

// v modulo 2^32, read as a signed 32-bit value, by plain arithmetic.
std::int32_t Reduire(long long v) {
  constexpr long long k2p32 = 4294967296LL;
  long long reste = v % k2p32;
  if (reste < 0) reste += k2p32;
  if (reste >= k2p32 / 2) reste -= k2p32;
  return static_cast<std::int32_t>(reste);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  const std::string entree(reinterpret_cast<const char*>(donnees), taille);
  const std::size_t zero = entree.find('\0');
  const std::string texte1 = entree.substr(0, zero);
  const std::string texte2 = zero == std::string::npos ? "" : entree.substr(zero + 1).c_str();

  const std::int32_t Dim1 = Reduire(std::strtoll(texte1.c_str(), nullptr, 10));
  const std::int32_t Dim2 = Reduire(std::strtoll(texte2.c_str(), nullptr, 10));
  if (LireDimension(texte1.c_str()) != Dim1 || LireDimension(texte2.c_str()) != Dim2) __builtin_trap();
  if (CompterPixels(Dim1, Dim2) != Reduire(static_cast<long long>(Dim1) * Dim2)) __builtin_trap();
  return 0;
}
