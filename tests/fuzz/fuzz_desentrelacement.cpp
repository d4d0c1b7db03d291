// The plane split against the plain version, on any bytes, at any alignment. The first
// byte picks the misalignment of the input; the planes are sized exactly, so that a
// write past their end is caught by AddressSanitizer.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "planes/desentrelacement.hpp"
#include "reference.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  if (taille == 0) return 0;
  const std::size_t decalage = donnees[0] % 64;
  const std::string pixels(reinterpret_cast<const char*>(donnees + 1), taille - 1);
  const std::size_t n = pixels.size() / 3;

  auto entree = std::make_unique<unsigned char[]>(decalage + 3 * n);
  std::memcpy(entree.get() + decalage, pixels.data(), 3 * n);
  std::unique_ptr<unsigned char[]> plans[3];
  for (auto& plan : plans) plan = std::make_unique<unsigned char[]>(n);
  Desentrelacer(entree.get() + decalage, n, plans[0].get(), plans[1].get(), plans[2].get());
  for (int plan = 0; plan < 3; ++plan)
    if (std::string(reinterpret_cast<const char*>(plans[plan].get()), n) != PlanReference(pixels, plan))
      __builtin_trap();
  return 0;
}
