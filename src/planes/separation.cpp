#include "separation.hpp"

#include <algorithm>
#include <unistd.h>

#include "descripteur.hpp"
#include "desentrelacement.hpp"
#include "lecture.hpp"

namespace {

unsigned char entree[3 * kPixelsParTranche];
unsigned char plans[3][kPixelsParTranche];
Progression progression;

[[noreturn]] void EchecEcriture(Console& console, const Fichier& plan) {
  Abandonner(console, "Erreur d'ecriture dans " + plan.nom + " \n");
}

void EcrirePlans(Console& console, const Fichiers& fichiers, std::size_t pixels) {
  const Fichier* destinations[] = {&fichiers.FicResR, &fichiers.FicResV, &fichiers.FicResB};
  for (int plan = 0; plan < 3; ++plan)
    if (!EcrireTout(destinations[plan]->fd, plans[plan], pixels)) EchecEcriture(console, *destinations[plan]);
}

void Fermer(Console& console, const Fichiers& fichiers) {
  if (close(fichiers.FicIn.fd) != 0) Abandonner(console, "Erreur de lecture dans " + fichiers.FicIn.nom + " \n");
  for (const Fichier* plan : {&fichiers.FicResR, &fichiers.FicResV, &fichiers.FicResB})
    if (close(plan->fd) != 0) EchecEcriture(console, *plan);
}

}  // namespace

void SeparerPlans(Console& console, const Fichiers& fichiers, std::int32_t NbPixels) {
  Ecrire(console, "Nombre de pixels a convertir " + std::to_string(NbPixels) + " \n");
  progression.suivante = 0;
  for (std::int32_t convertis = 0; convertis < NbPixels;) {
    const std::int32_t demandes = std::min(kPixelsParTranche, NbPixels - convertis);
    const Lecture lecture = LirePixels(console, progression, fichiers.FicIn.fd, entree, convertis, demandes);
    const auto complets = static_cast<std::int32_t>(lecture.octets / 3);
    Desentrelacer(entree, complets, plans[0], plans[1], plans[2]);
    EcrirePlans(console, fichiers, complets);
    convertis += complets;
    if (lecture.erreur) {
      Fermer(console, fichiers);
      Abandonner(console, "Erreur de lecture dans " + fichiers.FicIn.nom + " \n");
    }
    if (complets < demandes) {
      Fermer(console, fichiers);
      Abandonner(console, "Le fichier " + fichiers.FicIn.nom + " ne contient que " + std::to_string(convertis) +
                              " pixels sur " + std::to_string(NbPixels) + " \n");
    }
  }
  Fermer(console, fichiers);
  Ecrire(console, "Fin de la conversion\n");
}
