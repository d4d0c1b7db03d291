// The interleaving against the plain version, on any bytes, at any alignment. The bytes
// after the first are cut into three equal planes; the first byte picks the misalignment
// of the planes and the output. Each is sized exactly, so that a read past a plane's end
// or a write past the output's is caught by AddressSanitizer.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "planes/entrelacement.hpp"
#include "reference.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  if (taille == 0) return 0;
  const std::size_t decalage = donnees[0] % 64;
  const std::size_t n = (taille - 1) / 3;

  std::string plans[3];
  std::unique_ptr<unsigned char[]> copies[3];
  for (int plan = 0; plan < 3; ++plan) {
    plans[plan].assign(reinterpret_cast<const char*>(donnees + 1 + plan * n), n);
    copies[plan] = std::make_unique<unsigned char[]>(decalage + n);
    std::memcpy(copies[plan].get() + decalage, plans[plan].data(), n);
  }
  auto sortie = std::make_unique<unsigned char[]>(decalage + 3 * n);
  Entrelacer(copies[0].get() + decalage, copies[1].get() + decalage, copies[2].get() + decalage, n,
             sortie.get() + decalage);
  if (std::string(reinterpret_cast<const char*>(sortie.get() + decalage), 3 * n) !=
      EntrelacementReference(plans[0], plans[1], plans[2]))
    __builtin_trap();
  return 0;
}
