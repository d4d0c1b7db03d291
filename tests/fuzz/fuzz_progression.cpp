// The progress lines against the plain "%d\n" version. The first four bytes give the
// first number; every following pair of bytes the number of lines asked for next, as
// the conversion asks for them a buffer at a time. Each call writes into a buffer of
// exactly the documented size, so that an overrun is caught by AddressSanitizer.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "planes/progression.hpp"
#include "reference.hpp"

namespace {

constexpr std::int64_t kLignesMax = 25000;  // per input: a few blocks, to keep runs fast

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  if (taille < 4) return 0;
  std::uint32_t brut;
  std::memcpy(&brut, donnees, 4);
  const auto debut = static_cast<std::int32_t>(brut & INT32_MAX);

  auto progression = std::make_unique<Progression>();
  progression->suivante = debut;
  auto tampon = std::make_unique<char[]>(kPlaceRequise);
  std::string lignes;
  for (std::size_t i = 4; i + 1 < taille; i += 2) {
    const std::int64_t pas = 1 + (donnees[i] | donnees[i + 1] << 8) % 12000;
    const auto fin = static_cast<std::int32_t>(
        std::min<std::int64_t>({std::int64_t{progression->suivante} + pas, std::int64_t{debut} + kLignesMax, INT32_MAX}));
    while (progression->suivante < fin)
      lignes.append(tampon.get(), EcrireLignes(*progression, fin, tampon.get()));
  }
  if (lignes != LignesReference(debut, progression->suivante)) __builtin_trap();
  return 0;
}
