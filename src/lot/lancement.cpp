#include "lot/lancement.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "lot/demarrage.hpp"
#include "lot/descripteur.hpp"
#include "lot/erreur.hpp"
#include "lot/octets.hpp"

namespace {

// What the child writes on the pipe when it cannot go on: the step, and errno. Its end
// of the pipe closes when it becomes the command: the runner then reads nothing.
enum Etape : int { kPreparation, kExecution };
struct EchecDuLancement {
  int etape;
  int erreur;
};

struct Enfant {
  const char* chemin;
  char* const* mots;
  int dossier, rapport, tube;
  pid_t parent, groupe;
};

[[noreturn]] void Abandonner(int tube, Etape etape) {
  const EchecDuLancement echec{etape, errno};
  [[maybe_unused]] const ssize_t n = write(tube, &echec, sizeof echec);
  _exit(127);
}

// In the child, on a stack of its own and in the runner's memory, until exec: only
// async-signal-safe calls, and nothing the sanitizers would instrument.
__attribute__((no_sanitize("address", "undefined"))) int DevenirLaCommande(void* argument) {
  const Enfant& e = *static_cast<const Enfant*>(argument);
  // Stopped before it knows its parent's fate, the child must not outlive it: alone in
  // its group, it is sent SIGHUP and SIGCONT once the runner dies, and, its signals
  // still held back, wakes to find its new parent below.
  if (setpgid(0, 0) != 0) Abandonner(e.tube, kPreparation);
#ifdef __linux__
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) Abandonner(e.tube, kPreparation);
#endif
  if (getppid() != e.parent) _exit(127);
  // Back in the runner's group, for job control (a stop at the terminal stops all).
  if (setpgid(0, e.groupe) != 0 || fchdir(e.dossier) != 0 || dup2(e.rapport, STDOUT_FILENO) < 0)
    Abandonner(e.tube, kPreparation);
  RetablirLesSignaux();
  execv(e.chemin, e.mots);
  Abandonner(e.tube, kExecution);
}

pid_t Cloner(Enfant& enfant) {
#ifdef __linux__
  // The child's stack: one child at a time uses each thread's, since the thread waits
  // until it has become the command.
  constexpr std::size_t kPile = 64 * 1024;
  thread_local const std::unique_ptr<char[]> pile(new char[kPile]);
  // Sharing the memory spares copying the runner's page tables, which grow with the
  // names it holds: at 10^5 names that copy and its undoing took most of a batch's time.
  return clone(DevenirLaCommande, pile.get() + kPile, CLONE_VM | CLONE_VFORK | SIGCHLD, &enfant);
#else
  const pid_t pid = fork();
  if (pid == 0) DevenirLaCommande(&enfant);
  return pid;
#endif
}

// The runner's directory before `chemin`; `chemin` alone when that cannot be known.
std::string Absolu(const std::string& chemin) {
  char ici[PATH_MAX];
  return getcwd(ici, sizeof ici) ? std::string(ici) + "/" + chemin : chemin;
}

bool Executable(const std::string& chemin) {
  struct stat etat;
  return stat(chemin.c_str(), &etat) == 0 && S_ISREG(etat.st_mode) && access(chemin.c_str(), X_OK) == 0;
}

}  // namespace

std::string Trouver(const char* programme) {
  if (std::strchr(programme, '/')) return programme;
  const char* chemins = std::getenv("PATH");
  const std::string liste = chemins ? chemins : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t debut = 0;;) {
    const std::size_t fin = liste.find(':', debut);
    const std::string dossier = liste.substr(debut, fin == std::string::npos ? std::string::npos : fin - debut);
    // An empty entry is the current directory, as for execvp; a relative one is made
    // absolute, since the command runs in its depot.
    const std::string chemin = (dossier.empty() ? "." : dossier) + "/" + programme;
    if (Executable(chemin)) return chemin.front() == '/' ? chemin : Absolu(chemin);
    if (fin == std::string::npos) return {};
    debut = fin + 1;
  }
}

Lancement Lancer(const std::string& chemin, const char* programme, const std::vector<std::string>& arguments,
                 int dossier, int rapport) {
  std::vector<char*> mots{const_cast<char*>(programme)};
  for (const std::string& argument : arguments) mots.push_back(const_cast<char*>(argument.c_str()));
  mots.push_back(nullptr);
  int tube[2];
  if (pipe2(tube, O_CLOEXEC) != 0) return {-1, errno, {}};
  Descripteur lecture{tube[0]}, ecriture{tube[1]};
  static const pid_t parent = getpid();
  static const pid_t groupe = getpgrp();
  Enfant enfant{chemin.c_str(), mots.data(), dossier, rapport, ecriture.fd(), parent, groupe};
  const pid_t pid = Cloner(enfant);
  if (pid < 0) return {-1, errno, {}};
  ecriture = Descripteur{};
  EchecDuLancement echec;
  if (Lire(lecture.fd(), &echec, sizeof echec, -1) != sizeof echec) return {pid, 0, {}};
  // It could not start: reaped here, and the batch told why.
  int statut;
  while (waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
  }
  const char* quoi = echec.etape == kExecution ? " ne peut etre lance" : " ne peut etre prepare a se lancer";
  return {-1, 0, Erreur(std::string(programme) + quoi, echec.erreur)};
}
