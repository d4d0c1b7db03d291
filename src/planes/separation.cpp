/*
 * Splits an interleaved image into three planes: SeparerPlans hands Convertir the input and
 * EcrirePlans, which splits entree into plans and writes each one.
 */
#include "planes/separation.hpp"

#include "planes/conversion.hpp"
#include "planes/desentrelacement.hpp"

namespace {

unsigned char entree[3 * kPixelsParTranche];
unsigned char plans[3][kPixelsParTranche];

void EcrirePlans(Console& console, std::span<const Fichier* const> ecrits, std::int32_t pixels) {
  Desentrelacer(entree, pixels, plans[0], plans[1], plans[2]);
  // Files and buffers pair by index, so ecrits must keep the R, V, B order.
  for (int plan = 0; plan < 3; ++plan) EcrireFichier(console, *ecrits[plan], plans[plan], pixels);
}

}  // namespace

void SeparerPlans(Console& console, const Fichiers& fichiers, std::int32_t NbPixels) {
  const Source sources[] = {{fichiers.FicIn.fd, entree, 3}};
  const Fichier* const lus[] = {&fichiers.FicIn};
  const Fichier* const ecrits[] = {&fichiers.FicResR, &fichiers.FicResV, &fichiers.FicResB};
  Convertir(console, {sources, lus, ecrits, EcrirePlans}, NbPixels);
}
