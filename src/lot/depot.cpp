#include "lot/depot.hpp"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "lot/erreur.hpp"
#include "lot/examen.hpp"

namespace {

// Also the depot's mark: a directory holding it was made by the runner.
constexpr const char* kVerrou = "lot-plans.verrou";
// A depot removed by another batch between our open and our lock is opened afresh.
constexpr int kEssais = 8;

Ouverture Refuser(std::string raison) { return {EtatDepot::Refuse, {}, std::move(raison)}; }

bool AMoi(const struct stat& etat) {
  static const uid_t moi = geteuid();
  return etat.st_uid == moi;
}

bool PointOuPointPoint(const char* nom) { return std::strcmp(nom, ".") == 0 || std::strcmp(nom, "..") == 0; }

// A listing of the directory open on `dossier`, from its start: the copy of the
// descriptor it takes shares its position with `dossier`, which an earlier pass may
// have left at the end.
DIR* Parcourir(int dossier) {
  const int copie = fcntl(dossier, F_DUPFD_CLOEXEC, 0);
  if (copie < 0) return nullptr;
  DIR* flux = fdopendir(copie);
  if (!flux) {
    const int erreur = errno;
    close(copie);
    errno = erreur;
    return nullptr;
  }
  rewinddir(flux);
  return flux;
}

// A file an NFS client keeps, under this name, for as long as it is open after its unlink.
bool FichierNfs(const char* nom) { return std::strncmp(nom, ".nfs", 4) == 0; }

// Whether the directory open on `dossier` holds nothing but what an NFS client keeps of
// removed files; nothing, errno set, when it cannot be listed. "." and ".." are skipped
// by name: some file systems do not list them.
std::optional<bool> EstVide(int dossier) {
  DIR* flux = Parcourir(dossier);
  if (!flux) return std::nullopt;
  bool vide = true;
  while (const dirent* entree = readdir(flux))
    if (!PointOuPointPoint(entree->d_name) && !FichierNfs(entree->d_name)) vide = false;
  closedir(flux);
  return vide;
}

// Everything in the directory open on `dossier` but `garde`, subdirectories included;
// false, errno set to the first failure's own error, when something stays.
bool Vider(int dossier, const char* garde) {
  DIR* flux = Parcourir(dossier);
  if (!flux) return false;
  int premiere = 0;
  while (const dirent* entree = readdir(flux)) {
    const char* nom = entree->d_name;
    if (PointOuPointPoint(nom) || (garde && std::strcmp(nom, garde) == 0)) continue;
    if (unlinkat(dossier, nom, 0) == 0 || errno == ENOENT) continue;
    // A directory: EISDIR on Linux, EPERM where POSIX allows it.
    const int erreur = errno;
    if (erreur == EISDIR || erreur == EPERM) {
      Descripteur sous{openat(dossier, nom, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
      if (sous && Vider(sous.fd(), nullptr) && unlinkat(dossier, nom, AT_REMOVEDIR) == 0) continue;
      if (!sous && errno == ENOTDIR) errno = erreur;  // a file after all: the unlink's error
    }
    if (premiere == 0) premiere = errno;
  }
  closedir(flux);
  errno = premiere;
  return premiere == 0;
}

// Whether `nom` under `dossier` is still the file whose status, once opened, was `ouvert`.
bool ToujoursLa(int dossier, const char* nom, const struct stat& ouvert) {
  return Designe(dossier, nom, ouvert) == Nomme::LeFichier;
}

// A lock of the runner's process, not of the open file: a conversion caught between its
// start and its command (stopped there, say) holds copies of the runner's descriptors,
// and would otherwise hold the lock after the runner died. The runner never opens the
// mark twice, which would lose it at the other's close: an image is done once a batch.
bool Verrouiller(int fd) {
  struct flock verrou {};
  verrou.l_type = F_WRLCK;
  verrou.l_whence = SEEK_SET;
  return fcntl(fd, F_SETLK, &verrou) == 0;
}

void Patienter() {
  const timespec pause{0, 20'000'000};
  nanosleep(&pause, nullptr);
}

}  // namespace

Ouverture OuvrirDepot(int parent, const Image& image, Acces acces) {
  const std::string& nom = image.depot;
  // Named only when refused.
  auto dit = [&image] { return Ici(image, image.depot); };
  auto marque = [&image] { return Ici(image, image.depot + "/" + kVerrou); };
  // Made here, the depot is empty: its mark is made at once, and nothing else is in it.
  bool fait = acces == Acces::Creer && mkdirat(parent, nom.c_str(), 0700) == 0;
  for (int essai = 0; essai < kEssais; ++essai) {
    Descripteur dossier{openat(parent, nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (!dossier) {
      if (errno == ENOENT && acces != Acces::Creer) return {EtatDepot::Absent, {}, {}};
      if (errno == ENOENT && (mkdirat(parent, nom.c_str(), 0700) == 0 || errno == EEXIST)) {
        fait = errno != EEXIST;
        continue;
      }
      if (errno == ELOOP || errno == ENOTDIR) return Refuser(dit() + " n'est pas un dossier");
      return Refuser(Erreur(dit(), errno));
    }
    struct stat etat, vu;
    if (fstat(dossier.fd(), &etat) != 0) return Refuser(Erreur(dit(), errno));
    if (!AMoi(etat)) return Refuser(dit() + " n'appartient pas a l'utilisateur");
    // Others could put files in it, or take them away.
    if (etat.st_mode & (S_IWGRP | S_IWOTH)) return Refuser(dit() + " est ouvert en ecriture a d'autres");
    // Opened for writing: a lock over NFS needs it.
    constexpr int kDrapeaux = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    Descripteur verrou{openat(dossier.fd(), kVerrou, kDrapeaux | (fait ? O_CREAT | O_EXCL : 0), 0600)};
    // Another batch took it first: looked at as any depot found there.
    if (fait && !verrou) {
      fait = false;
      continue;
    }
    if (!verrou && errno == ENOENT) {
      // Without its mark, only an empty directory is taken: one just made, by this batch
      // or another, or whose removal was cut short. Anything else is someone's own,
      // unless another batch has just made its mark or removed the whole depot.
      const std::optional<bool> vide = EstVide(dossier.fd());
      if (!vide) return Refuser(Erreur(dit(), errno));
      if (!*vide) {
        if (Examiner(dossier.fd(), kVerrou, vu) == 0 || !ToujoursLa(parent, nom.c_str(), etat)) continue;
        return Refuser(dit() + " n'a pas ete fait par lot-plans");
      }
      if (acces == Acces::Consulter) return {EtatDepot::Tenu, {std::move(dossier), {}}, {}};
      verrou = Descripteur{openat(dossier.fd(), kVerrou, kDrapeaux | O_CREAT | O_EXCL, 0600)};
      if (!verrou && (errno == EEXIST || errno == ENOENT)) continue;
    }
    // A link (ELOOP), a directory (EISDIR) or a socket (ENXIO) in place of the mark.
    if (!verrou && (errno == ELOOP || errno == EISDIR || errno == ENXIO))
      return Refuser(marque() + " n'est pas un fichier de l'utilisateur");
    if (!verrou) return Refuser(Erreur(marque(), errno));
    if (fstat(verrou.fd(), &vu) != 0) return Refuser(Erreur(marque(), errno));
    if (!S_ISREG(vu.st_mode) || !AMoi(vu)) return Refuser(marque() + " n'est pas un fichier de l'utilisateur");
    if (acces == Acces::Consulter) return {EtatDepot::Tenu, {std::move(dossier), {}}, {}};
    if (!Verrouiller(verrou.fd())) {
      if (errno == EAGAIN || errno == EACCES) return {EtatDepot::Pris, {}, {}};
      return Refuser(Erreur("verrou de " + dit(), errno));
    }
    if (ToujoursLa(parent, nom.c_str(), etat) && ToujoursLa(dossier.fd(), kVerrou, vu))
      return {EtatDepot::Tenu, {std::move(dossier), std::move(verrou), fait}, {}};
  }
  return Refuser(dit() + " change sans cesse");
}

std::optional<bool> TientUneConversion(const Depot& depot, const Image& image, const RapportAttendu& attendu,
                                       std::int64_t tailleResultat, timespec& ecrit) {
  const int interne = depot.dossier.fd();
  struct stat etat;
  for (const std::string& resultat : image.resultats) {
    const int erreur = Examiner(interne, resultat, etat);
    if (erreur == ENOENT || (erreur == 0 && (!S_ISREG(etat.st_mode) || etat.st_size != tailleResultat))) return false;
    if (erreur != 0) return std::nullopt;
  }
  Descripteur rapport{openat(interne, kRapportComplet, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  if (!rapport) {
    if (errno == ENOENT || errno == ELOOP) return false;
    return std::nullopt;
  }
  if (fstat(rapport.fd(), &etat) != 0) return std::nullopt;
  ecrit = etat.st_mtim;
  return EstComplet(rapport.fd(), etat, attendu);
}

bool Retirer(const Depot& depot, const std::vector<std::string>& noms) {
  int premiere = 0;
  for (const std::string& nom : noms)
    if (unlinkat(depot.dossier.fd(), nom.c_str(), 0) != 0 && errno != ENOENT && premiere == 0) premiere = errno;
  errno = premiere;
  return premiere == 0;
}

bool ViderDepot(const Depot& depot) { return Vider(depot.dossier.fd(), kVerrou); }

bool SupprimerDepot(int parent, const std::string& nom, Depot& depot) {
  // The lock goes last but for the directory: a batch that opens the depot meanwhile
  // finds it empty and finishes the removal. It is closed before the directory goes: an
  // NFS client keeps a file unlinked while open, under another name, until it is closed.
  if (!ViderDepot(depot) || !Retirer(depot, {kVerrou})) return false;
  depot.verrou = Descripteur{};
  for (int essai = 0;; ++essai) {
    if (unlinkat(parent, nom.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return true;
    if (errno != ENOTEMPTY && errno != EEXIST) return false;
    struct stat etat;
    // Another batch's mark: it took the emptied depot, and the removal is its own.
    if (Examiner(depot.dossier.fd(), kVerrou, etat) == 0) return true;
    // The NFS client removes the file it kept once it is closed, in its own time.
    if (essai == kEssais || EstVide(depot.dossier.fd()) != true) {
      errno = ENOTEMPTY;
      return false;
    }
    Patienter();
  }
}
