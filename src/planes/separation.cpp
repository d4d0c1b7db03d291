#include "planes/separation.hpp"

#include <algorithm>

#include "planes/desentrelacement.hpp"
#include "planes/lecture.hpp"

namespace {

unsigned char entree[3 * kPixelsParTranche];
unsigned char plans[3][kPixelsParTranche];
Progression progression;

void Fermer(Console& console, const Fichiers& fichiers) {
  FermerLu(console, fichiers.FicIn);
  for (const Fichier* plan : {&fichiers.FicResR, &fichiers.FicResV, &fichiers.FicResB}) FermerEcrit(console, *plan);
}

}  // namespace

void SeparerPlans(Console& console, const Fichiers& fichiers, std::int32_t NbPixels) {
  Ecrire(console, "Nombre de pixels a convertir " + std::to_string(NbPixels) + " \n");
  const Source source[] = {{fichiers.FicIn.fd, entree, 3}};
  progression.suivante = 0;
  for (std::int32_t convertis = 0; convertis < NbPixels;) {
    const std::int32_t demandes = std::min(kPixelsParTranche, NbPixels - convertis);
    const Arrivee arrivee = LirePixels(console, progression, source, convertis, demandes);
    Desentrelacer(entree, arrivee.complets, plans[0], plans[1], plans[2]);
    EcrireFichier(console, fichiers.FicResR, plans[0], arrivee.complets);
    EcrireFichier(console, fichiers.FicResV, plans[1], arrivee.complets);
    EcrireFichier(console, fichiers.FicResB, plans[2], arrivee.complets);
    convertis += arrivee.complets;
    if (arrivee.source < 0) continue;
    Fermer(console, fichiers);
    if (arrivee.erreur) EchecLecture(console, fichiers.FicIn);
    EchecCourt(console, fichiers.FicIn, convertis, NbPixels);
  }
  Fermer(console, fichiers);
  Ecrire(console, "Fin de la conversion\n");
}
