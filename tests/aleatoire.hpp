#pragma once

#include <cstddef>
#include <random>
#include <string>

// `taille` pseudo-random bytes, the same for the same seed on every platform.
inline std::string Aleatoire(std::size_t taille, unsigned graine = 7) {
  std::mt19937 generateur(graine);
  std::string octets(taille, '\0');
  for (char& octet : octets) octet = static_cast<char>(generateur());
  return octets;
}
