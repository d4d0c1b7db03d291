#include "ouverture.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

namespace {

constexpr int kPresent = -1;

Fichier OuvrirEntree(Console& console, const std::string& NomFicIn) {
  Vider(console);  // opening a FIFO waits for its writer: show the names first
  const int fd = open(NomFicIn.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat etat;
  if (fd < 0 || fstat(fd, &etat) != 0 || S_ISDIR(etat.st_mode))
    Abandonner(console, "Impossible d'ouvrir " + NomFicIn + " en lecture \n");
  return {fd, NomFicIn};
}

// Returns the new file's descriptor, or kPresent. Anything at that name, even a dangling
// link, counts as present. Exclusive creation never follows a link and fails on a file
// that appeared since the test, so no run ever writes into a file it did not create.
int OuvrirResultat(Console& console, const std::string& nom, bool& ResNouveaux) {
  struct stat etat;
  const bool vu = lstat(nom.c_str(), &etat) == 0;
  const int fd = vu ? kPresent : open(nom.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (vu || (fd < 0 && errno == EEXIST)) {
    Ecrire(console, "Le fichier " + nom + " existe deja \n");
    ResNouveaux = false;
    return kPresent;
  }
  if (fd < 0) Abandonner(console, "Impossible d'ouvrir " + nom + " en ajout\n");
  return fd;
}

}  // namespace

Fichiers OuvrirFichiers(Console& console, const NomsFichiers& noms) {
  Fichier FicIn = OuvrirEntree(console, noms.NomFicIn);
  bool ResNouveaux = true;
  const int FicResR = OuvrirResultat(console, noms.NomResR, ResNouveaux);
  const int FicResV = OuvrirResultat(console, noms.NomResV, ResNouveaux);
  const int FicResB = OuvrirResultat(console, noms.NomResB, ResNouveaux);
  if (!ResNouveaux) Abandonner(console, "");
  return {std::move(FicIn), {FicResR, noms.NomResR}, {FicResV, noms.NomResV}, {FicResB, noms.NomResB}};
}
