#include "lot/lancement.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "lot/erreur.hpp"
#include "lot/octets.hpp"

namespace {

// What the child writes on the pipe when it cannot go on: the step, and errno.
enum Etape : int { kPreparation, kExecution };
struct EchecDuLancement {
  int etape;
  int erreur;
};

[[noreturn]] void Abandonner(int tube, Etape etape) {
  const EchecDuLancement echec{etape, errno};
  [[maybe_unused]] const ssize_t n = write(tube, &echec, sizeof echec);
  _exit(127);
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void Enfant(const char* chemin, char* const* mots, int dossier, int rapport, int tube, pid_t parent,
                         pid_t groupe) {
  // Stopped before it knows its parent's fate, the child must not outlive it: alone in
  // its group, it is sent SIGHUP and SIGCONT once the runner dies, and, its signals
  // still blocked, wakes to find its new parent below.
  if (setpgid(0, 0) != 0) Abandonner(tube, kPreparation);
  struct sigaction defaut {};
  defaut.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal)
    if (signal != SIGKILL && signal != SIGSTOP) sigaction(signal, &defaut, nullptr);
#ifdef __linux__
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) Abandonner(tube, kPreparation);
#endif
  if (getppid() != parent) _exit(127);
  // Back in the runner's group, for job control (a stop at the terminal stops all).
  if (setpgid(0, groupe) != 0 || fchdir(dossier) != 0 || dup2(rapport, STDOUT_FILENO) < 0)
    Abandonner(tube, kPreparation);
  sigset_t aucun;
  sigemptyset(&aucun);
  sigprocmask(SIG_SETMASK, &aucun, nullptr);
  execv(chemin, mots);
  Abandonner(tube, kExecution);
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

std::optional<Processus> Lancer(const std::string& chemin, const char* programme,
                                const std::vector<std::string>& arguments, int dossier, int rapport) {
  std::vector<char*> mots{const_cast<char*>(programme)};
  for (const std::string& argument : arguments) mots.push_back(const_cast<char*>(argument.c_str()));
  mots.push_back(nullptr);
  int tube[2];
  if (pipe2(tube, O_CLOEXEC) != 0) return std::nullopt;
  Descripteur lecture{tube[0]}, ecriture{tube[1]};
  // Blocked across fork: the child takes no handler of the runner's before it has reset them.
  sigset_t tous, avant;
  sigfillset(&tous);
  sigprocmask(SIG_SETMASK, &tous, &avant);
  const pid_t parent = getpid();
  const pid_t groupe = getpgrp();
  const pid_t pid = fork();
  if (pid == 0) Enfant(chemin.c_str(), mots.data(), dossier, rapport, ecriture.fd(), parent, groupe);
  const int erreur = errno;
  sigprocmask(SIG_SETMASK, &avant, nullptr);
  if (pid < 0) {
    errno = erreur;
    return std::nullopt;
  }
  return Processus{pid, std::move(lecture)};
}

std::string EchecDuDemarrage(const Processus& processus, const char* programme) {
  EchecDuLancement echec;
  if (Lire(processus.demarrage.fd(), &echec, sizeof echec, -1) != sizeof echec) return {};
  const std::string quoi = echec.etape == kExecution ? " ne peut etre lance" : " ne peut etre prepare a se lancer";
  return Erreur(std::string(programme) + quoi, echec.erreur);
}
