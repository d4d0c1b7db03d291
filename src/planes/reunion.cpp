/*
 * Joins three planes of one byte per pixel into an image: Convertir gets the sources and
 * EcrireImage, which interleaves plans into sortie and writes it.
 */
#include "planes/reunion.hpp"

#include "planes/conversion.hpp"
#include "planes/entrelacement.hpp"

namespace {

// Static and shared by all calls, so two conversions at once would overwrite each other's pixels.
unsigned char plans[3][kPixelsParTranche];
unsigned char sortie[3 * kPixelsParTranche];

void EcrireImage(Console& console, std::span<const Fichier* const> ecrits, std::int32_t pixels) {
  Entrelacer(plans[0], plans[1], plans[2], pixels, sortie);
  EcrireFichier(console, *ecrits[0], sortie, 3 * static_cast<std::size_t>(pixels));
}

}  // namespace

void ReunirPlans(Console& console, const FichiersReunion& fichiers, std::int32_t NbPixels) {
  const Source sources[] = {{fichiers.FicPlanR.fd, plans[0], 1},
                            {fichiers.FicPlanV.fd, plans[1], 1},
                            {fichiers.FicPlanB.fd, plans[2], 1}};
  // Same R, V, B order as sources and plans.
  const Fichier* const lus[] = {&fichiers.FicPlanR, &fichiers.FicPlanV, &fichiers.FicPlanB};
  const Fichier* const ecrits[] = {&fichiers.FicImage};
  Convertir(console, {sources, lus, ecrits, EcrireImage}, NbPixels);
}
