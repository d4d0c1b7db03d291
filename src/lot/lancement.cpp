#include "lot/lancement.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

int Lancer(const char* programme, const std::vector<std::string>& arguments, int dossier, int rapport) {
  std::vector<char*> mots{const_cast<char*>(programme)};
  for (const std::string& argument : arguments) mots.push_back(const_cast<char*>(argument.c_str()));
  mots.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
#ifdef __linux__
    // Checked after the request too: the runner may have died before it was made.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
#endif
    if (fchdir(dossier) != 0 || dup2(rapport, STDOUT_FILENO) < 0) _exit(127);
    execvp(programme, mots.data());
    const std::string message = std::string("lot-plans: ") + programme + ": " + std::strerror(errno) + "\n";
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, message.data(), message.size());
    _exit(127);
  }
  int statut;
  while (waitpid(pid, &statut, 0) < 0)
    if (errno != EINTR) return -1;
  return statut;
}

std::string DecrireFin(const char* programme, int statut) {
  if (WIFSIGNALED(statut)) return std::string(programme) + " tue par le signal " + std::to_string(WTERMSIG(statut));
  return std::string(programme) + " termine avec le statut " + std::to_string(WEXITSTATUS(statut));
}
