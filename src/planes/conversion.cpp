/*
 * Drives a conversion chunk by chunk: each turn reads from the sources, then passes the pixels
 * whole in all of them to ecrireTranche. It ends with the files closed, at the full count or at
 * the first source that falls short.
 */
#include "planes/conversion.hpp"

#include <algorithm>

#include "planes/textes.hpp"

namespace {

Progression progression;

void Fermer(Console& console, const Conversion& conversion) {
  for (const Fichier* fichier : conversion.lus) FermerLu(console, *fichier);
  for (const Fichier* fichier : conversion.ecrits) FermerEcrit(console, *fichier);
}

}  // namespace

void Convertir(Console& console, const Conversion& conversion, std::int32_t NbPixels) {
  Ecrire(console, LigneDuCompte(NbPixels));
  progression.suivante = 0;
  for (std::int32_t convertis = 0; convertis < NbPixels;) {
    // The last chunk may be shorter: 100000 pixels go as 65536, then 34464.
    const std::int32_t demandes = std::min(kPixelsParTranche, NbPixels - convertis);
    const Arrivee arrivee = LirePixels(console, progression, conversion.sources, convertis, demandes);
    conversion.ecrireTranche(console, conversion.ecrits, arrivee.complets);
    convertis += arrivee.complets;
    if (arrivee.source < 0) continue;
    Fermer(console, conversion);
    // The index refers to sources, so lus must keep the same order for the right file to be named.
    const Fichier& source = *conversion.lus[arrivee.source];
    if (arrivee.erreur) EchecLecture(console, source);
    EchecCourt(console, source, convertis, NbPixels);
  }
  Fermer(console, conversion);
  Ecrire(console, kLigneDeFin);
}
