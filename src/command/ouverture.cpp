#include "command/ouverture.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

#include "command/messages.hpp"
#include "planes/transfert.hpp"

Fichier OuvrirEntree(Console& console, const std::string& nom) {
  Vider(console);
  // A terminal given as an input must not become the controlling terminal of a run that
  // leads its session: its hang-up or interrupt would reach the run.
  const int fd = OuvrirHorsStandard(nom.c_str(), O_RDONLY | O_NOCTTY);
  struct stat etat;
  if (fd < 0 || fstat(fd, &etat) != 0 || S_ISDIR(etat.st_mode))
    Abandonner(console, LectureImpossible(nom) + "\n");
  return {fd, nom};
}

// Creation comes first: only when it fails is the name looked at, to tell a taken name
// (which may also fail for want of a descriptor) from a name that cannot be created.
std::optional<Fichier> CreerResultat(Console& console, const std::string& nom) {
  const int fd = OuvrirHorsStandard(nom.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) return Fichier{fd, nom};
  struct stat etat;
  if (errno != EEXIST && lstat(nom.c_str(), &etat) != 0) Abandonner(console, "Impossible d'ouvrir " + nom + " en ajout\n");
  Ecrire(console, ExisteDeja(nom) + "\n");
  return std::nullopt;
}

Fichiers OuvrirFichiers(Console& console, const NomsFichiers& noms) {
  Fichier FicIn = OuvrirEntree(console, noms.NomFicIn);
  std::optional<Fichier> FicResR = CreerResultat(console, noms.NomResR);
  std::optional<Fichier> FicResV = CreerResultat(console, noms.NomResV);
  std::optional<Fichier> FicResB = CreerResultat(console, noms.NomResB);
  if (!FicResR || !FicResV || !FicResB) Echouer(console);
  return {std::move(FicIn), std::move(*FicResR), std::move(*FicResV), std::move(*FicResB)};
}

FichiersReunion OuvrirFichiersReunion(Console& console, const NomsFichiers& noms) {
  Fichier FicPlanR = OuvrirEntree(console, noms.NomResR);
  Fichier FicPlanV = OuvrirEntree(console, noms.NomResV);
  Fichier FicPlanB = OuvrirEntree(console, noms.NomResB);
  std::optional<Fichier> FicImage = CreerResultat(console, noms.NomFicIn);
  if (!FicImage) Echouer(console);
  return {std::move(FicPlanR), std::move(FicPlanV), std::move(FicPlanB), std::move(*FicImage)};
}
