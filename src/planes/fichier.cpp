/*
 * Writes and closes the run's files, turning a failure into a message that names the file and then
 * the end of the process. The Echec functions do not return, so code after a write or a close here
 * runs only if it succeeded.
 */
#include "planes/fichier.hpp"

#include <unistd.h>

#include "planes/textes.hpp"
#include "planes/transfert.hpp"

void EchecLecture(Console& console, const Fichier& fichier) {
  Abandonner(console, "Erreur de lecture dans " + fichier.nom + " \n");
}

void EchecEcriture(Console& console, const Fichier& fichier) {
  Abandonner(console, std::string(kEchecDEcriture) + fichier.nom + " \n");
}

// With 10 whole pixels out of 12, the message ends in "ne contient que 10 pixels sur 12".
void EchecCourt(Console& console, const Fichier& fichier, std::int32_t complets, std::int32_t NbPixels) {
  Abandonner(console, "Le fichier " + fichier.nom + " ne contient que " + std::to_string(complets) + " pixels sur " +
                          std::to_string(NbPixels) + " \n");
}

void EcrireFichier(Console& console, const Fichier& fichier, const unsigned char* octets, std::size_t taille) {
  if (!EcrireTout(fichier.fd, octets, taille)) EchecEcriture(console, fichier);
}

void FermerLu(Console& console, const Fichier& fichier) {
  if (close(fichier.fd) != 0) EchecLecture(console, fichier);
}

// Checked because a write accepted earlier may be reported as failed only now.
void FermerEcrit(Console& console, const Fichier& fichier) {
  if (close(fichier.fd) != 0) EchecEcriture(console, fichier);
}
