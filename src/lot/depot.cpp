#include "lot/depot.hpp"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Also the depot's mark: a directory holding it was made by the runner.
constexpr const char* kVerrou = "lot-plans.verrou";
// A depot removed by another batch between our open and our lock is opened afresh.
constexpr int kEssais = 8;

Ouverture Refus(std::string raison) { return {EtatDepot::Refuse, {}, std::move(raison)}; }

std::string Erreur(const std::string& quoi) { return quoi + " : " + std::strerror(errno); }

bool AMoi(const struct stat& etat) { return etat.st_uid == geteuid(); }

// A listing of the directory open on `dossier`, from its start: the copy of the
// descriptor it takes shares its position with `dossier`, which an earlier pass may
// have left at the end.
DIR* Parcourir(int dossier) {
  DIR* flux = fdopendir(dup(dossier));
  if (flux) rewinddir(flux);
  return flux;
}

// Whether the directory open on `dossier` holds nothing.
bool EstVide(int dossier) {
  DIR* flux = Parcourir(dossier);
  if (!flux) return false;
  int entrees = 0;
  while (readdir(flux)) ++entrees;
  closedir(flux);
  return entrees == 2;
}

// Everything in the directory open on `dossier` but `garde`, subdirectories included.
bool Vider(int dossier, const char* garde) {
  DIR* flux = Parcourir(dossier);
  if (!flux) return false;
  bool vide = true;
  while (const dirent* entree = readdir(flux)) {
    const std::string nom = entree->d_name;
    if (nom == "." || nom == ".." || (garde && nom == garde)) continue;
    if (unlinkat(dossier, nom.c_str(), 0) == 0 || errno == ENOENT) continue;
    // A directory: EISDIR on Linux, EPERM where POSIX allows it.
    Descripteur sous{openat(dossier, nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (!sous || !Vider(sous.fd(), nullptr) || unlinkat(dossier, nom.c_str(), AT_REMOVEDIR) != 0) vide = false;
  }
  closedir(flux);
  return vide;
}

// Whether `nom` under `dossier` is still the file open on `fd`.
bool ToujoursLa(int dossier, const std::string& nom, int fd) {
  struct stat chemin, ouvert;
  return Examiner(dossier, nom, chemin) && fstat(fd, &ouvert) == 0 && MemeFichier(chemin, ouvert);
}

}  // namespace

bool MemeFichier(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool Examiner(int dossier, const std::string& nom, struct stat& etat) {
  return fstatat(dossier, nom.c_str(), &etat, AT_SYMLINK_NOFOLLOW) == 0;
}

Ouverture OuvrirDepot(int parent, const std::string& nom, bool creer) {
  for (int essai = 0; essai < kEssais; ++essai) {
    Descripteur dossier{openat(parent, nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (!dossier) {
      if (errno == ENOENT && !creer) return {EtatDepot::Absent, {}, {}};
      if (errno == ENOENT && (mkdirat(parent, nom.c_str(), 0700) == 0 || errno == EEXIST)) continue;
      if (errno == ELOOP || errno == ENOTDIR) return Refus(nom + " n'est pas un dossier");
      return Refus(Erreur(nom));
    }
    struct stat etat;
    if (fstat(dossier.fd(), &etat) != 0) return Refus(Erreur(nom));
    if (!AMoi(etat)) return Refus(nom + " n'appartient pas a l'utilisateur");
    // Others could put files in it, or take them away.
    if (etat.st_mode & (S_IWGRP | S_IWOTH)) return Refus(nom + " est ouvert en ecriture a d'autres");
    // Opened for writing: a lock over NFS needs it.
    constexpr int kDrapeaux = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    Descripteur verrou{openat(dossier.fd(), kVerrou, kDrapeaux)};
    if (!verrou && errno == ENOENT) {
      // Without its mark, only an empty directory is taken: one just made, by this batch
      // or another, or whose removal was cut short. Anything else is someone's own,
      // unless another batch has just made its mark or removed the whole depot.
      if (!EstVide(dossier.fd())) {
        if (Examiner(dossier.fd(), kVerrou, etat) || !ToujoursLa(parent, nom, dossier.fd())) continue;
        return Refus(nom + " n'a pas ete fait par lot-plans");
      }
      verrou = Descripteur{openat(dossier.fd(), kVerrou, kDrapeaux | O_CREAT | O_EXCL, 0600)};
      if (!verrou && (errno == EEXIST || errno == ENOENT)) continue;
    }
    if (!verrou) return Refus(Erreur(nom + "/" + kVerrou));
    if (fstat(verrou.fd(), &etat) != 0) return Refus(Erreur(nom + "/" + kVerrou));
    if (!S_ISREG(etat.st_mode) || !AMoi(etat)) return Refus(nom + "/" + kVerrou + " n'est pas un fichier de l'utilisateur");
    if (flock(verrou.fd(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return {EtatDepot::Pris, {}, {}};
      return Refus(Erreur("verrou de " + nom));
    }
    if (ToujoursLa(parent, nom, dossier.fd()) && ToujoursLa(dossier.fd(), kVerrou, verrou.fd()))
      return {EtatDepot::Tenu, {std::move(dossier), std::move(verrou)}, {}};
  }
  return Refus(nom + " change sans cesse");
}

bool Retirer(int dossier, const std::vector<std::string>& noms) {
  bool retires = true;
  for (const std::string& nom : noms)
    if (unlinkat(dossier, nom.c_str(), 0) != 0 && errno != ENOENT) retires = false;
  return retires;
}

bool ViderDepot(Depot& depot) { return Vider(depot.dossier.fd(), kVerrou); }

bool SupprimerDepot(int parent, const std::string& nom, Depot& depot) {
  // The lock goes last but for the directory: a batch that opens the depot meanwhile
  // finds it empty and finishes the removal.
  if (!ViderDepot(depot) || !Retirer(depot.dossier.fd(), {kVerrou})) return false;
  // Gone or not empty: another batch took the emptied depot meanwhile, and the
  // removal is its own.
  if (unlinkat(parent, nom.c_str(), AT_REMOVEDIR) == 0) return true;
  return errno == ENOENT || errno == ENOTEMPTY || errno == EEXIST;
}
