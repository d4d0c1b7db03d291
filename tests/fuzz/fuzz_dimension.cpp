// The two dimension texts and the pixel count, against an independent reading done digit
// by digit and plain arithmetic. The input is split at its first zero byte into the two
// texts.

#include <cstdint>
#include <string>

#include "command/dimension.hpp"

namespace {

// What strtoll gives in base 10, by hand: C-locale blanks, a sign, digits up to the first
// other character, saturated to the 64-bit range.
long long Lire(const std::string& texte) {
  std::size_t i = 0;
  while (i < texte.size() && std::string(" \t\n\v\f\r").find(texte[i]) != std::string::npos) ++i;
  const bool negatif = i < texte.size() && texte[i] == '-';
  if (i < texte.size() && (texte[i] == '-' || texte[i] == '+')) ++i;
  const unsigned long long limite = negatif ? 1ULL << 63 : (1ULL << 63) - 1;
  unsigned long long valeur = 0;
  for (; i < texte.size() && texte[i] >= '0' && texte[i] <= '9'; ++i) {
    const unsigned chiffre = texte[i] - '0';
    valeur = valeur > (limite - chiffre) / 10 ? limite : valeur * 10 + chiffre;
  }
  return negatif ? static_cast<long long>(0 - valeur) : static_cast<long long>(valeur);
}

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

  const std::int32_t Dim1 = Reduire(Lire(texte1));
  const std::int32_t Dim2 = Reduire(Lire(texte2));
  if (LireDimension(texte1.c_str()) != Dim1 || LireDimension(texte2.c_str()) != Dim2) __builtin_trap();
  if (CompterPixels(Dim1, Dim2) != Reduire(static_cast<long long>(Dim1) * Dim2)) __builtin_trap();
  return 0;
}
