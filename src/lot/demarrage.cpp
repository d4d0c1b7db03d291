#include "lot/demarrage.hpp"

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <fcntl.h>
#include <unistd.h>

namespace {

int tube[2] = {-1, -1};
volatile std::sig_atomic_t recu = 0;

void SurSignal(int signal) {
  const int erreur = errno;
  if (signal != SIGCHLD) recu = signal;
  const char octet = 0;
  // Full, it already wakes the runner.
  [[maybe_unused]] const ssize_t n = write(tube[1], &octet, 1);
  errno = erreur;
}

void Attraper(int signal) {
  struct sigaction action {};
  action.sa_handler = SurSignal;
  action.sa_flags = SA_RESTART;
  sigfillset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

bool IgnoreAuDepart(int signal) {
  struct sigaction avant;
  return sigaction(signal, nullptr, &avant) == 0 && avant.sa_handler == SIG_IGN;
}

}  // namespace

bool PreparerLeProcessus() {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF && open("/dev/null", O_RDONLY) != fd) return false;
  if (pipe2(tube, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  std::signal(SIGPIPE, SIG_IGN);
  Attraper(SIGCHLD);
  sigset_t attendus;
  sigemptyset(&attendus);
  sigaddset(&attendus, SIGCHLD);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    if (IgnoreAuDepart(signal)) continue;
    Attraper(signal);
    sigaddset(&attendus, signal);
  }
  return sigprocmask(SIG_UNBLOCK, &attendus, nullptr) == 0;
}

int Reveil() { return tube[0]; }

void ViderLeReveil() {
  char octets[64];
  while (read(tube[0], octets, sizeof octets) > 0) {
  }
}

int SignalRecu() { return recu; }

void MourirDe(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t seul;
  sigemptyset(&seul);
  sigaddset(&seul, signal);
  sigprocmask(SIG_UNBLOCK, &seul, nullptr);
  raise(signal);
  _exit(128 + signal);
}
