/*
 * Builds the pixel count line and computes the progress lines' size without producing them.
 */
#include "planes/textes.hpp"

#include <algorithm>

std::string LigneDuCompte(std::int32_t NbPixels) { return "Nombre de pixels a convertir " + std::to_string(NbPixels) + " \n"; }

std::int64_t OctetsDuProgres(std::int32_t NbPixels) {
  // For NbPixels 12: 10 * 2 + 2 * 3 = 26 bytes.
  std::int64_t octets = 0;
  // Numbers of `chiffres` digits run from `bas` to `haut` - 1.
  for (std::int64_t bas = 0, haut = 10, chiffres = 1; bas < NbPixels; bas = haut, haut *= 10, ++chiffres)
    octets += (std::min<std::int64_t>(haut, NbPixels) - bas) * (chiffres + 1);
  return octets;
}
