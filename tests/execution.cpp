#include "execution.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lanceur.hpp"

namespace {

constexpr uid_t kNobody = 65534;

[[noreturn]] void EchecEnfant() { _exit(127); }

void Limiter(int ressource, const std::optional<rlim_t>& limite) {
  if (!limite) return;
  const rlimit valeur{*limite, *limite};
  if (setrlimit(ressource, &valeur) != 0) EchecEnfant();
}

bool SurSocket(SortieStandard sortie) { return sortie == SortieStandard::Paquets || sortie == SortieStandard::Datagrammes; }

bool SurTube(SortieStandard sortie) {
  return sortie == SortieStandard::Tube || sortie == SortieStandard::TubeNonBloquant ||
         sortie == SortieStandard::TubeLecteurParti;
}

// A directory just under /dev that a run needs, and, in the child, a descriptor of it
// opened before /dev is covered.
struct Garde {
  std::string chemin;
  int fd = -1;
};

// The directory just under /dev that the absolute path `chemin` goes through, or "".
std::string SousDev(const std::filesystem::path& chemin) {
  auto partie = chemin.begin();
  if (partie == chemin.end() || ++partie == chemin.end() || *partie != "dev" || ++partie == chemin.end()) return "";
  return "/dev/" + partie->string();
}

// The directories just under /dev that the run's directory, the program or the
// emulator's files are reached through, as written or past their links: a clone or a
// TMPDIR under /dev/shm.
std::vector<Garde> Gardes(const Lancement& lancement) {
  std::vector<std::string> chemins(std::begin(kEmulateur), std::end(kEmulateur) - 1);
  chemins.insert(chemins.end(), {lancement.programme, lancement.repertoire});
  std::vector<Garde> gardes;
  for (const std::string& chemin : chemins) {
    if (!chemin.starts_with('/')) continue;
    std::error_code ignoree;
    for (const auto& forme : {std::filesystem::path(chemin).lexically_normal(),
                              std::filesystem::weakly_canonical(chemin, ignoree)}) {
      const std::string garde = SousDev(forme);
      const auto meme = [&](const Garde& g) { return g.chemin == garde; };
      if (!garde.empty() && std::none_of(gardes.begin(), gardes.end(), meme)) gardes.push_back({garde});
    }
  }
  return gardes;
}

// A private mount namespace where /dev is an empty tmpfs, no /dev/null, no device, but
// for the directories of `gardes`, bound back in place. Leaves the working directory
// elsewhere.
bool MasquerDev(std::vector<Garde>& gardes) {
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  // Opened in the new namespace: only its own mounts can be bound.
  for (Garde& garde : gardes)
    if ((garde.fd = open(garde.chemin.c_str(), O_PATH | O_DIRECTORY)) < 0) return false;
  if (mount("vide", "/dev", "tmpfs", MS_NOSUID | MS_NOEXEC, "size=4k,mode=755") != 0) return false;
  for (const Garde& garde : gardes)
    if (mkdir(garde.chemin.c_str(), 0755) != 0 || fchdir(garde.fd) != 0 ||
        mount(".", garde.chemin.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 || close(garde.fd) != 0)
      return false;
  return true;
}

// A seccomp filter under which each call of `appels` does nothing and returns what the
// call is given to return; every other call is let through. The first argument is read as its low 32
// bits, which are at its start on a little-endian system. Made before fork: the child
// only installs it.
std::vector<sock_filter> Filtre(const std::vector<AppelDetourne>& appels) {
  std::vector<sock_filter> filtre;
  for (const AppelDetourne& appel : appels)
    for (long numero : appel.numeros) {
      const auto retour = SECCOMP_RET_ERRNO | static_cast<unsigned>(appel.erreur);
      filtre.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
      filtre.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(numero), 0, 3));
      filtre.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])));
      filtre.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(appel.fd), 0, 1));
      filtre.push_back(BPF_STMT(BPF_RET | BPF_K, retour));
    }
  filtre.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return filtre;
}

bool Installer(std::vector<sock_filter>& filtre) {
  const sock_fprog programme{static_cast<unsigned short>(filtre.size()), filtre.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &programme) == 0;
}

// In the child: only async-signal-safe calls between fork and exec.
[[noreturn]] void Executer(const Lancement& l, char* const* argv, char* const* envp, int sortie, int erreurs,
                           std::vector<sock_filter>& filtre, std::vector<Garde>& gardes) {
  alarm(l.secondesMax);
  const int nul = open("/dev/null", O_RDONLY);
  if (nul < 0 || dup2(nul, 0) < 0 || dup2(erreurs, 2) < 0) EchecEnfant();
  if (l.sortie == SortieStandard::TubeNonBloquant && fcntl(sortie, F_SETFL, O_NONBLOCK) != 0) EchecEnfant();
  if ((SurTube(l.sortie) || SurSocket(l.sortie)) && dup2(sortie, 1) < 0) EchecEnfant();
  if (l.sortie == SortieStandard::DevFull) {
    const int plein = open("/dev/full", O_WRONLY);
    if (plein < 0 || dup2(plein, 1) < 0) EchecEnfant();
  }
  if (l.sortie == SortieStandard::Fermee) close(1);
  if (l.sortie == SortieStandard::TubeSansLecteur) {
    int tube[2];
    if (pipe(tube) != 0 || dup2(tube[1], 1) < 0) EchecEnfant();
  }
  if (l.entreeFermee) close(0);
  if (l.erreursFermees) close(2);
  close_range(3, ~0U, 0);
  if (l.sansDev && !MasquerDev(gardes)) EchecEnfant();
  if (chdir(l.repertoire.c_str()) != 0) EchecEnfant();
  if (l.sessionNouvelle && setsid() < 0) EchecEnfant();
  // A shell starts commands with default dispositions, whatever the test runner set.
  signal(SIGPIPE, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
  if (l.utilisateurNobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
    EchecEnfant();
  if (l.masque) umask(*l.masque);
  Limiter(RLIMIT_FSIZE, l.tailleMax);
  Limiter(RLIMIT_NOFILE, l.descripteursMax);
  Limiter(RLIMIT_AS, l.espaceMax);
  if (!l.appelsDetournes.empty() && !Installer(filtre)) EchecEnfant();
  execve(argv[0], argv, envp);
  EchecEnfant();
}

// A run started, its standard output and error not yet read.
struct Enfant {
  pid_t pid;
  int sortie;
  int erreurs;
  std::chrono::steady_clock::time_point limite;
};

// What is left until the run's deadline, in milliseconds for poll; 0 once it has passed.
int Reste(const Enfant& enfant) {
  const auto reste = enfant.limite - std::chrono::steady_clock::now();
  return std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(reste).count() + 1);
}

// Reads both pipes to their end. A child that outlives its deadline (one stuck before it
// could set its alarm, or under an emulator that cannot deliver it) is killed, and what it
// printed is kept, so that a test fails instead of hanging.
void LireJusquaLaFin(const Enfant& enfant, const Lancement& lancement, Resultat& resultat) {
  pollfd tubes[] = {{enfant.sortie, POLLIN, 0}, {enfant.erreurs, POLLIN, 0}};
  std::string* textes[] = {&resultat.sortie, &resultat.erreurs};
  // Room for the largest datagram a socket can carry: a shorter read would cut it.
  static std::vector<char> tampon(4 << 20);
  for (int ouverts = 2; ouverts > 0;) {
    const int prets = poll(tubes, 2, Reste(enfant));
    if (prets < 0) throw std::runtime_error("poll");
    if (prets == 0) {
      kill(enfant.pid, SIGKILL);
      for (const pollfd& tube : tubes)
        if (tube.fd >= 0) close(tube.fd);
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (tubes[i].fd < 0 || tubes[i].revents == 0) continue;
      const ssize_t n = read(tubes[i].fd, tampon.data(), tampon.size());
      if (n > 0) {
        textes[i]->append(tampon.data(), n);
        if (i == 0 && lancement.surSortie) lancement.surSortie(resultat.sortie, tubes[i].fd);
        if (i != 0 || lancement.sortie != SortieStandard::TubeLecteurParti) continue;
      }
      close(tubes[i].fd);
      tubes[i].fd = -1;
      --ouverts;
      // A datagram socket never reads as ended: once standard error has closed with the
      // program's exit, what is queued is all there will be.
      if (i == 1 && lancement.sortie == SortieStandard::Datagrammes && tubes[0].fd >= 0) {
        int enAttente = 0;
        while (ioctl(tubes[0].fd, FIONREAD, &enAttente) == 0 && enAttente > 0) {
          const ssize_t m = recv(tubes[0].fd, tampon.data(), tampon.size(), MSG_DONTWAIT);
          if (m <= 0) break;
          resultat.sortie.append(tampon.data(), m);
        }
        close(tubes[0].fd);
        tubes[0].fd = -1;
        --ouverts;
      }
    }
  }
}

// The environment as it is, except that under a descriptor limit LeakSanitizer, when
// the program is built with it, is turned off: its check at exit needs descriptors.
std::vector<std::string> Environnement(const Lancement& lancement) {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable; ++variable) variables.emplace_back(*variable);
  if (!lancement.descripteursMax) return variables;
  const auto asan = std::find_if(variables.begin(), variables.end(),
                                 [](const std::string& variable) { return variable.starts_with("ASAN_OPTIONS="); });
  if (asan == variables.end())
    variables.push_back("ASAN_OPTIONS=detect_leaks=0");
  else
    *asan += ":detect_leaks=0";
  return variables;
}

std::vector<char*> Pointeurs(std::vector<std::string>& textes) {
  std::vector<char*> pointeurs;
  for (std::string& texte : textes) pointeurs.push_back(texte.data());
  pointeurs.push_back(nullptr);
  return pointeurs;
}

// The parent's deadline comes after the child's alarm, which should end it first.
constexpr std::chrono::seconds kMarge{30};

Enfant Demarrer(const Lancement& lancement) {
  std::vector<std::string> mots(std::begin(kEmulateur), std::end(kEmulateur) - 1);
  mots.push_back(lancement.programme);
  mots.insert(mots.end(), lancement.arguments.begin(), lancement.arguments.end());
  std::vector<std::string> variables = Environnement(lancement);
  const std::vector<char*> argv = Pointeurs(mots);
  const std::vector<char*> envp = Pointeurs(variables);
  std::vector<sock_filter> filtre = Filtre(lancement.appelsDetournes);

  int sortie[2], erreurs[2];
  const int typeSocket = lancement.sortie == SortieStandard::Paquets ? SOCK_SEQPACKET : SOCK_DGRAM;
  const int ouvert = SurSocket(lancement.sortie) ? socketpair(AF_UNIX, typeSocket | SOCK_CLOEXEC, 0, sortie)
                                                  : pipe2(sortie, O_CLOEXEC);
  if (ouvert != 0 || pipe2(erreurs, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(lancement.secondesMax) + kMarge;
  std::vector<Garde> gardes = lancement.sansDev ? Gardes(lancement) : std::vector<Garde>{};
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) Executer(lancement, argv.data(), envp.data(), sortie[1], erreurs[1], filtre, gardes);
  close(sortie[1]);
  close(erreurs[1]);
  if (lancement.surDemarrage) lancement.surDemarrage(pid);
  return {pid, sortie[0], erreurs[0], limite};
}

Resultat Recueillir(const Enfant& enfant, const Lancement& lancement) {
  Resultat resultat;
  LireJusquaLaFin(enfant, lancement, resultat);
  int statut = 0;
  if (waitpid(enfant.pid, &statut, 0) != enfant.pid) throw std::runtime_error("waitpid");
  resultat.statut = WIFEXITED(statut) ? WEXITSTATUS(statut) : 128 + WTERMSIG(statut);
  return resultat;
}

}  // namespace

const char* Nom(SortieStandard sortie) {
  switch (sortie) {
    case SortieStandard::Tube: return "pipe";
    case SortieStandard::DevFull: return "/dev/full";
    case SortieStandard::Fermee: return "closed";
    case SortieStandard::TubeSansLecteur: return "pipe without reader";
    case SortieStandard::TubeLecteurParti: return "pipe whose reader goes away";
    case SortieStandard::TubeNonBloquant: return "non-blocking pipe";
    case SortieStandard::Paquets: return "SOCK_SEQPACKET socket";
    case SortieStandard::Datagrammes: return "SOCK_DGRAM socket";
  }
  return "?";
}

bool PeutMasquerDev() {
  std::vector<Garde> aucune;
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) _exit(MasquerDev(aucune) && access("/dev/null", F_OK) != 0 ? 0 : 1);
  int statut = 0;
  return waitpid(pid, &statut, 0) == pid && WIFEXITED(statut) && WEXITSTATUS(statut) == 0;
}

AppelDetourne FermetureEnEchec(int fd) { return {{SYS_close}, fd, EIO}; }

AppelDetourne EcritureNulle(int fd) { return {{SYS_write}, fd, 0}; }

// The C library may make fstat any of these calls, all with the descriptor first.
AppelDetourne EtatEnEchec(int fd) {
  return {{
#ifdef SYS_fstat
              SYS_fstat,
#endif
#ifdef SYS_newfstatat
              SYS_newfstatat,
#endif
#ifdef SYS_statx
              SYS_statx,
#endif
          },
          fd, EIO};
}

bool PeutDetournerAppels() {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::vector<sock_filter> filtre = Filtre({FermetureEnEchec(100)});
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) _exit(Installer(filtre) && close(100) != 0 && errno == EIO ? 0 : 1);
  int statut = 0;
  return waitpid(pid, &statut, 0) == pid && WIFEXITED(statut) && WEXITSTATUS(statut) == 0;
#else
  return false;
#endif
}

Resultat Lancer(const Lancement& lancement) { return Recueillir(Demarrer(lancement), lancement); }

std::vector<Resultat> LancerEnsemble(const std::vector<Lancement>& lancements) {
  std::vector<Enfant> enfants;
  for (const Lancement& lancement : lancements) enfants.push_back(Demarrer(lancement));
  std::vector<Resultat> resultats;
  for (std::size_t i = 0; i < enfants.size(); ++i) resultats.push_back(Recueillir(enfants[i], lancements[i]));
  return resultats;
}
