// Preloaded into lot-plans by lot_entrelacs.sh: plays, once, the other batch at the
// exact moment named by ENTRELACS, so that windows too narrow to hit by racing two
// real batches are taken every time.
//   depot-retire         the depot is removed after the runner found it without its mark
//                        (a depot it did not make)
//   marque-posee         the other batch makes its mark there and takes the lock
//   depot-remplace       ... or, the depot holding a file (a directory of the user's), the
//                        user moves it away to NAME.lot.ailleurs and makes an empty one
//   dossier-fait         the depot is made just before the runner makes it
//   dossier-retire       the depot is removed just before the runner makes its mark
//   marque-avant-creation  the other batch makes its mark and takes the lock just
//                        before the runner makes its mark
//   retire-avant-verrou  the depot is removed just before the runner locks it
//   marque-refaite       ... its mark removed and made again by the other batch
//   pris-avant-rmdir     the emptied depot is taken by the other batch before the rmdir
//   fini-avant-rmdir     ... and removed by it
//   verrou-au-retrait    the other batch tries the lock as the runner removes the mark,
//                        and says so on standard error if it gets it
// and, to play the system rather than another batch:
//   occupe-N             the N-th name linked beside the image is taken, by a file of
//                        other bytes, just before it is linked
//   lien-N               ... by a link as long as the file to link is
//   copie-N              ... by a copy of that file, made by another user (root only)
//   passe-N              ... and freed again before the runner looks at it
//   defaire-N            as occupe-N, and each removal beside the image after it fails:
//                        the first with EIO, the others with EACCES
//   refus-N              the N-th link is refused by the system (a quota reached)
//   illisible-N          ... taken by a copy of that file, which then cannot be read
//                        (EIO, as on a failing disk)
//   arret-avant-prctl    the conversion is stopped (SIGSTOP) before it asks to die with
//                        the runner
//   mort-avant-prctl     the runner is killed before the conversion asks to die with it;
//                        the conversion's pid is left in the file "enfant"
//   signal-au-lancement  the conversion is sent SIGTERM as soon as it is forked
//   prctl-refuse         the conversion's asking to die with the runner is refused (EINVAL)
//   sans-processus-3     the first three starts of a conversion fail with EAGAIN, as under
//                        a process limit the system still counts an ended thread in
//   sans-processus-apres-une  the first conversion starts; every later start waits until a
//                        lane has ended (its byte on the runner's wake pipe, once that
//                        conversion was waited for), then fails with EAGAIN: the process
//                        the lane left taken by another of the user's
//   orthographes         a directory named with a slash at its end ("d/") cannot be looked at
//                        the first three times, as when it is made only after the names were
//                        read: their spellings are not told apart then
//   arret-avant-lancement  the runner is sent SIGTERM as it makes a depot ready for the
//                        command (the input's link), which goes on once the runner's first
//                        thread has woken to it
//   arret-au-lancement   ... by the conversion, as soon as it is forked, before its command
//   arret-en-preparant   ... as it makes a depot (mkdirat), with -p
//   deux-arrets          the runner is sent SIGTERM as it waits for its first conversion, and
//                        again as it next looks at an image's input: the first of those it
//                        counts once stopped
//   nfs                  the mark, unlinked while open, is kept as an NFS client keeps
//                        it: renamed .nfsXXXX, and removed in the client's own time
//                        once closed (here, after the next rmdir has failed on it)
//   sans-points          directories are listed without "." and "..", as on some FUSE
//                        and network file systems
//   vidage-refuse        the first removal of a file in a depot, but its mark, fails
//                        with EIO, as on a failing disk
//   tue-puis-retrait-refuse  the conversion is sent SIGTERM as soon as it is forked, and
//                        the first removal in its depot, but its mark, fails with EIO
//   vidages-refuses      the first two removals of a file in a depot, but its mark, fail:
//                        the first with EIO, the second with EACCES
//   tue-puis-retraits-refuses  the conversion is sent SIGTERM as soon as it is forked, and
//                        the first two removals in its depot, but its mark, fail so
//   suppression-refusee  the removal of a depot's directory itself fails with EBUSY
//   examen-refuse        the first look at a report beside the image, without following
//                        a link, fails with EIO
//   retire-avant-retrait the first name the runner removes beside the image is removed
//                        just before, as by the user
//   entree-coupee        the image's input is cut to two pixels as the runner first opens
//                        it (to compare it with the results)
// The C library's own symbols are defined here: not the headers' redirections to the
// 64-bit names, nor their checking wrappers.
#undef _FILE_OFFSET_BITS
#undef _FORTIFY_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr const char* kVerrou = "lot-plans.verrou";

// The conversions the runner starts are not played with, and may be programs this
// library cannot load into (a shell of the machine beside a runner built for another).
__attribute__((constructor)) void NePasTransmettre() { unsetenv("LD_PRELOAD"); }

bool Moment(const char* nom) {
  static bool joue = false;
  const char* voulu = std::getenv("ENTRELACS");
  if (joue || !voulu || std::strcmp(voulu, nom) != 0) return false;
  joue = true;
  return true;
}

// The path of the directory or file open on `fd`; the current directory for AT_FDCWD,
// which the runner uses for an image there.
std::string Chemin(int fd) {
  char chemin[4096];
  const std::string lien = fd == AT_FDCWD ? "/proc/self/cwd" : "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(lien.c_str(), chemin, sizeof chemin);
  return n > 0 ? std::string(chemin, static_cast<size_t>(n)) : std::string();
}

// A lock of the open file: it stands for another batch's, though taken in the runner's
// own process (the runner's lock is the process's, with which it conflicts).
bool Verrouiller(int fd) {
  struct flock verrou {};
  verrou.l_type = F_WRLCK;
  verrou.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &verrou) == 0;
}

// The other batch's mark, locked, kept open.
void PoserMarque(const std::string& depot) {
  const int fd = open((depot + "/" + kVerrou).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) Verrouiller(fd);
  close(open((depot + "/entree").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
}

bool Est(const char* nom) {
  const char* voulu = std::getenv("ENTRELACS");
  return voulu && std::strcmp(voulu, nom) == 0;
}

// With arret-*: whether the stop was sent, and whether the runner's first thread has woken
// to it since (its wait cut by a signal: the handler has run, every lane sees the stop).
// Shared with a conversion not yet its command, which runs in the runner's memory.
std::atomic<bool> arretEnvoye{false};
std::atomic<bool> arretVu{false};

// With sans-processus-apres-une: a conversion has been waited for; a lane has ended since.
std::atomic<bool> uneAttendue{false};
std::atomic<bool> voieFinie{false};

// Sends SIGTERM to the runner `runner`, and waits until it has woken to it (ten seconds
// at most).
void ArreterLeLot(pid_t runner) {
  arretEnvoye = true;
  kill(runner, SIGTERM);
  for (int i = 0; i < 100000 && !arretVu; ++i) usleep(100);
}

// With nfs: the mark's descriptor, the name its file was renamed to once unlinked, and
// how many rmdirs have failed on it since it was closed.
int marque = -1;
std::string garde;
int echecsDepuisFermeture = -1;

template <typename F>
F Vrai(const char* nom) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, nom));
}

// With illisible-N: the path of the copy that cannot be read.
std::string illisible;

// With defaire-N: whether the name was taken, and how many removals beside the image
// were refused since.
bool defaire = false;
int defaits = 0;

// The error of the next removal refused, of several in turn: the first differs from
// the others, so that a message naming one can be told from one naming another.
int Refuser(int& refuses) { return refuses++ == 0 ? EIO : EACCES; }

// Not in a depot: beside an image.
bool HorsDuDepot(int dossier) { return !Chemin(dossier).ends_with(".lot"); }

int OuvrirA(const char* symbole, int dossier, const char* nom, int drapeaux, mode_t mode) {
  using Openat = int (*)(int, const char*, int, ...);
  if (!illisible.empty() && Chemin(dossier) + "/" + nom == illisible) {
    errno = EIO;
    return -1;
  }
  if (std::string_view(nom).ends_with(".pic") && Moment("entree-coupee"))
    truncate((Chemin(dossier) + "/" + nom).c_str(), 6);
  const bool marque = std::strcmp(nom, kVerrou) == 0;
  if (marque && (drapeaux & O_CREAT) && Moment("dossier-retire")) rmdir(Chemin(dossier).c_str());
  if (marque && (drapeaux & O_CREAT) && Moment("marque-avant-creation")) PoserMarque(Chemin(dossier));
  const int fd = Vrai<Openat>(symbole)(dossier, nom, drapeaux, mode);
  if (fd >= 0 && marque && Est("nfs")) ::marque = fd;
  if (fd < 0 && errno == ENOENT && marque && !(drapeaux & O_CREAT)) {
    const int erreur = errno;
    if (Moment("depot-retire")) rmdir(Chemin(dossier).c_str());
    if (Moment("marque-posee")) PoserMarque(Chemin(dossier));
    if (Moment("depot-remplace")) {
      const std::string depot = Chemin(dossier);
      rename(depot.c_str(), (depot + ".ailleurs").c_str());
      mkdir(depot.c_str(), 0700);
    }
    errno = erreur;
  }
  return fd;
}

mode_t Mode(int drapeaux, va_list& suite) {
  return (drapeaux & O_CREAT) ? static_cast<mode_t>(va_arg(suite, int)) : 0;
}

}  // namespace

extern "C" int openat(int dossier, const char* nom, int drapeaux, ...) {
  va_list suite;
  va_start(suite, drapeaux);
  const mode_t mode = Mode(drapeaux, suite);
  va_end(suite);
  return OuvrirA("openat", dossier, nom, drapeaux, mode);
}

extern "C" int openat64(int dossier, const char* nom, int drapeaux, ...) {
  va_list suite;
  va_start(suite, drapeaux);
  const mode_t mode = Mode(drapeaux, suite);
  va_end(suite);
  return OuvrirA("openat64", dossier, nom, drapeaux, mode);
}

namespace {

// The runner taking the lock of a depot.
// F_SETLK as the runner asks it: with 64-bit offsets, another command where offsets are
// otherwise 32-bit. Either's structure begins with l_type.
bool Verrouillage(int commande) {
#if defined(F_SETLK64) && F_SETLK64 != F_SETLK
  if (commande == F_SETLK64) return true;
#endif
  return commande == F_SETLK;
}

int Fcntl(const char* symbole, int fd, int commande, void* argument) {
  if (Verrouillage(commande) && static_cast<const struct flock*>(argument)->l_type == F_WRLCK) {
    const std::string verrou = Chemin(fd);
    const std::string depot = verrou.substr(0, verrou.rfind('/'));
    if (Moment("retire-avant-verrou")) {
      unlink(verrou.c_str());
      rmdir(depot.c_str());
    }
    if (Moment("marque-refaite")) {
      unlink(verrou.c_str());
      PoserMarque(depot);
    }
  }
  return Vrai<int (*)(int, int, void*)>(symbole)(fd, commande, argument);
}

}  // namespace

extern "C" int fcntl(int fd, int commande, ...) {
  va_list suite;
  va_start(suite, commande);
  void* argument = va_arg(suite, void*);
  va_end(suite);
  return Fcntl("fcntl", fd, commande, argument);
}

extern "C" int fcntl64(int fd, int commande, ...) {
  va_list suite;
  va_start(suite, commande);
  void* argument = va_arg(suite, void*);
  va_end(suite);
  return Fcntl("fcntl64", fd, commande, argument);
}

extern "C" int mkdirat(int dossier, const char* nom, mode_t mode) {
  using Mkdirat = int (*)(int, const char*, mode_t);
  if (Moment("dossier-fait")) Vrai<Mkdirat>("mkdirat")(dossier, nom, 0700);
  const int resultat = Vrai<Mkdirat>("mkdirat")(dossier, nom, mode);
  const int erreur = errno;
  if (Moment("arret-en-preparant")) ArreterLeLot(getpid());
  errno = erreur;
  return resultat;
}

// Only the runner links an input into a depot.
extern "C" int symlinkat(const char* cible, int dossier, const char* nom) {
  if (Moment("arret-avant-lancement")) ArreterLeLot(getpid());
  return Vrai<int (*)(const char*, int, const char*)>("symlinkat")(cible, dossier, nom);
}

extern "C" int unlinkat(int dossier, const char* nom, int drapeaux) {
  if (Est("nfs") && std::strcmp(nom, kVerrou) == 0 && marque >= 0) {
    garde = Chemin(dossier) + "/.nfs000000000001";
    return rename((Chemin(dossier) + "/" + nom).c_str(), garde.c_str());
  }
  if (std::strcmp(nom, kVerrou) == 0 && Moment("verrou-au-retrait")) {
    const int fd = open((Chemin(dossier) + "/" + nom).c_str(), O_RDWR);
    if (fd >= 0 && Verrouiller(fd)) {
      constexpr char kPris[] = "entrelacs: the other batch took the lock of a depot being removed\n";
      [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, kPris, sizeof kPris - 1);
    }
    if (fd >= 0) close(fd);
  }
  if (!(drapeaux & AT_REMOVEDIR) && HorsDuDepot(dossier) && Moment("retire-avant-retrait"))
    Vrai<int (*)(int, const char*, int)>("unlinkat")(dossier, nom, drapeaux);
  static bool retraitRefuse = false;
  const bool dansLeDepot =
      !(drapeaux & AT_REMOVEDIR) && std::strcmp(nom, kVerrou) != 0 && Chemin(dossier).ends_with(".lot");
  if (dansLeDepot &&
      (Moment("vidage-refuse") || (Est("tue-puis-retrait-refuse") && !std::exchange(retraitRefuse, true)))) {
    errno = EIO;
    return -1;
  }
  static int refuses = 0;
  if (dansLeDepot && (Est("vidages-refuses") || Est("tue-puis-retraits-refuses")) && refuses < 2) {
    errno = Refuser(refuses);
    return -1;
  }
  if (defaire && !(drapeaux & AT_REMOVEDIR) && HorsDuDepot(dossier)) {
    errno = Refuser(defaits);
    return -1;
  }
  if (drapeaux & AT_REMOVEDIR) {
    const std::string depot = Chemin(dossier) + "/" + nom;
    if (std::string_view(nom).ends_with(".lot") && Moment("suppression-refusee")) {
      errno = EBUSY;
      return -1;
    }
    if (!garde.empty() && echecsDepuisFermeture >= 0 && echecsDepuisFermeture++ > 0) {
      unlink(garde.c_str());
      garde.clear();
    }
    if (Moment("pris-avant-rmdir")) close(open((depot + "/" + kVerrou).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    if (Moment("fini-avant-rmdir")) rmdir(depot.c_str());
  }
  return Vrai<int (*)(int, const char*, int)>("unlinkat")(dossier, nom, drapeaux);
}

extern "C" int close(int fd) {
  const int resultat = Vrai<int (*)(int)>("close")(fd);
  if (fd == marque) {
    marque = -1;
    echecsDepuisFermeture = 0;
  }
  return resultat;
}

// The name `nouveau` under `vers` taken by a file of `octets`, of the runner's user or,
// `autre`, of nobody's (65534).
void Prendre(int vers, const char* nouveau, const std::string& octets, bool autre) {
  const int fd = openat(vers, nouveau, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t n = write(fd, octets.data(), octets.size());
  [[maybe_unused]] const int donne = autre ? fchown(fd, 65534, 65534) : 0;
  close(fd);
}

// What the file `ancien` under `de` holds.
std::string Contenu(int de, const char* ancien) {
  std::string octets;
  const int fd = openat(de, ancien, O_RDONLY);
  char bloc[4096];
  for (ssize_t n; fd >= 0 && (n = read(fd, bloc, sizeof bloc)) > 0;) octets.append(bloc, static_cast<size_t>(n));
  if (fd >= 0) close(fd);
  return octets;
}

extern "C" int linkat(int de, const char* ancien, int vers, const char* nouveau, int drapeaux) {
  using Linkat = int (*)(int, const char*, int, const char*, int);
  static int liens = 0;
  const char* voulu = std::getenv("ENTRELACS");
  const char* tiret = voulu ? std::strrchr(voulu, '-') : nullptr;
  if (!tiret || ++liens != std::atoi(tiret + 1)) return Vrai<Linkat>("linkat")(de, ancien, vers, nouveau, drapeaux);
  const std::string sorte(voulu, tiret);
  if (sorte == "occupe" || sorte == "defaire") Prendre(vers, nouveau, "autre", false);
  defaire = sorte == "defaire";
  if (sorte == "copie") Prendre(vers, nouveau, Contenu(de, ancien), true);
  if (sorte == "lien") {
    struct stat etat;
    if (fstatat(de, ancien, &etat, AT_SYMLINK_NOFOLLOW) == 0)
      symlinkat(std::string(static_cast<size_t>(etat.st_size), 'x').c_str(), vers, nouveau);
  }
  if (sorte == "illisible") {
    Prendre(vers, nouveau, Contenu(de, ancien), false);
    illisible = Chemin(vers) + "/" + nouveau;
  }
  if (sorte == "refus") {
    errno = EDQUOT;
    return -1;
  }
  if (sorte == "passe") {
    Prendre(vers, nouveau, "autre", false);
    const int resultat = Vrai<Linkat>("linkat")(de, ancien, vers, nouveau, drapeaux);
    const int erreur = errno;
    unlinkat(vers, nouveau, 0);
    errno = erreur;
    return resultat;
  }
  return Vrai<Linkat>("linkat")(de, ancien, vers, nouveau, drapeaux);
}

namespace {

// With deux-arrets: whether the first stop was sent, and the second.
bool premierArret = false;
bool secondArret = false;

template <typename Etat>
int Examiner(const char* symbole, int dossier, const char* nom, Etat* etat, int drapeaux) {
  if ((drapeaux & AT_SYMLINK_NOFOLLOW) && std::string_view(nom).ends_with(".log") && HorsDuDepot(dossier) &&
      Moment("examen-refuse")) {
    errno = EIO;
    return -1;
  }
  // An input is looked at following links.
  if (drapeaux == 0 && std::string_view(nom).ends_with(".pic") && premierArret && !std::exchange(secondArret, true))
    kill(getpid(), SIGTERM);
  return Vrai<int (*)(int, const char*, Etat*, int)>(symbole)(dossier, nom, etat, drapeaux);
}

}  // namespace

extern "C" int fstatat(int dossier, const char* nom, struct stat* etat, int drapeaux) {
  return Examiner("fstatat", dossier, nom, etat, drapeaux);
}

extern "C" int fstatat64(int dossier, const char* nom, struct stat64* etat, int drapeaux) {
  return Examiner("fstatat64", dossier, nom, etat, drapeaux);
}

namespace {

template <typename Etat>
int Regarder(const char* symbole, const char* nom, Etat* etat) {
  static int caches = 0;
  if (Est("orthographes") && std::string_view(nom).ends_with("/") && caches < 3) {
    ++caches;
    errno = ENOENT;
    return -1;
  }
  return Vrai<int (*)(const char*, Etat*)>(symbole)(nom, etat);
}

}  // namespace

extern "C" int stat(const char* nom, struct stat* etat) { return Regarder("stat", nom, etat); }
extern "C" int stat64(const char* nom, struct stat64* etat) { return Regarder("stat64", nom, etat); }

// The runner, waiting for a conversion it started. To the process, not to the calling
// thread: the runner's lanes hold the stopping signals back, for its first thread.
extern "C" pid_t waitpid(pid_t pid, int* statut, int options) {
  if (Est("deux-arrets") && !std::exchange(premierArret, true)) kill(getpid(), SIGTERM);
  const pid_t resultat = Vrai<pid_t (*)(pid_t, int*, int)>("waitpid")(pid, statut, options);
  if (resultat > 0) uneAttendue = true;
  return resultat;
}

// A lane that ends writes one NUL byte on the runner's wake pipe.
extern "C" ssize_t write(int fd, const void* octets, size_t n) {
  const ssize_t ecrits = Vrai<ssize_t (*)(int, const void*, size_t)>("write")(fd, octets, n);
  if (uneAttendue && n == 1 && *static_cast<const char*>(octets) == '\0') voieFinie = true;
  return ecrits;
}

// Only the runner's first thread waits so.
extern "C" int ppoll(pollfd* fds, nfds_t n, const timespec* delai, const sigset_t* masque) {
  const int resultat = Vrai<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll")(fds, n, delai, masque);
  if (resultat < 0 && errno == EINTR && arretEnvoye) arretVu = true;
  return resultat;
}

// Only the conversion, just forked, makes a process group of its own.
extern "C" int setpgid(pid_t pid, pid_t groupe) {
  if (pid == 0 && groupe == 0 &&
      (Moment("signal-au-lancement") || Est("tue-puis-retrait-refuse") || Est("tue-puis-retraits-refuses")))
    raise(SIGTERM);
  if (pid == 0 && groupe == 0 && Moment("arret-au-lancement")) ArreterLeLot(getppid());
  return Vrai<int (*)(pid_t, pid_t)>("setpgid")(pid, groupe);
}

// The runner starts each conversion so, never asking for the arguments after `arg`:
// they are passed on as found.
extern "C" int clone(int (*fonction)(void*), void* pile, int drapeaux, void* arg, ...) {
  static int refuses = 0;
  if (Est("sans-processus-3") && refuses < 3) {
    ++refuses;
    errno = EAGAIN;
    return -1;
  }
  static std::atomic<int> lancees{0};
  if (Est("sans-processus-apres-une") && lancees++ > 0) {
    for (int i = 0; i < 10000 && !voieFinie; ++i) usleep(1000);
    errno = EAGAIN;
    return -1;
  }
  va_list suite;
  va_start(suite, arg);
  void* suivants[3];
  for (void*& suivant : suivants) suivant = va_arg(suite, void*);
  va_end(suite);
  using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
  return Vrai<Clone>("clone")(fonction, pile, drapeaux, arg, suivants[0], suivants[1], suivants[2]);
}

// Declared here as the C library defines it; its header is not included, for its
// declaration's sake.
extern "C" int prctl(int option, ...) {
  va_list suite;
  va_start(suite, option);
  unsigned long arguments[4];
  for (unsigned long& argument : arguments) argument = va_arg(suite, unsigned long);
  va_end(suite);
  if (Est("arret-avant-prctl")) raise(SIGSTOP);
  if (Est("prctl-refuse")) {
    errno = EINVAL;
    return -1;
  }
  if (Est("mort-avant-prctl")) {
    const pid_t parent = getppid();
    const std::string pid = std::to_string(getpid());
    const int fd = open("enfant.tmp", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    [[maybe_unused]] const ssize_t n = write(fd, pid.data(), pid.size());
    close(fd);
    rename("enfant.tmp", "enfant");
    kill(parent, SIGKILL);
    // Until the system has given the conversion another parent.
    for (int i = 0; i < 100000 && getppid() == parent; ++i) usleep(100);
  }
  using Prctl = int (*)(int, unsigned long, unsigned long, unsigned long, unsigned long);
  return Vrai<Prctl>("prctl")(option, arguments[0], arguments[1], arguments[2], arguments[3]);
}

namespace {

template <typename Entree>
Entree* SansPoints(Entree* (*lire)(DIR*), DIR* flux) {
  Entree* entree;
  while ((entree = lire(flux)) && Est("sans-points") &&
         (std::strcmp(entree->d_name, ".") == 0 || std::strcmp(entree->d_name, "..") == 0)) {
  }
  return entree;
}

}  // namespace

extern "C" dirent* readdir(DIR* flux) { return SansPoints(Vrai<dirent* (*)(DIR*)>("readdir"), flux); }
extern "C" dirent64* readdir64(DIR* flux) { return SansPoints(Vrai<dirent64* (*)(DIR*)>("readdir64"), flux); }
