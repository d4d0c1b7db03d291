#include "lot/demarrage.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include "lot/ressources.hpp"

namespace {

// Set by the handler, in the thread that waits; read by every lane. Lock-free, so that
// the handler may.
std::atomic<int> recu{0};
std::atomic<int> nombre{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The signals the runner changes, and whether each was ignored when it started.
constexpr int kChanges[] = {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGPIPE};
bool ignore[sizeof kChanges / sizeof kChanges[0]];
// The mask the runner was started with, but for the signals it catches: what it waits in.
sigset_t attente;

void SurSignal(int signal) {
  recu = signal;
  ++nombre;
}

bool IgnoreAuDepart(int signal) {
  struct sigaction avant;
  return sigaction(signal, nullptr, &avant) == 0 && avant.sa_handler == SIG_IGN;
}

// Enough descriptors for the runner's own and for one conversion.
bool AssezDeDescripteurs() {
  rlimit fichiers;
  if (getrlimit(RLIMIT_NOFILE, &fichiers) != 0 || fichiers.rlim_cur == RLIM_INFINITY) return true;
  return static_cast<long>(fichiers.rlim_cur) >= kReserves + kParConversion;
}

}  // namespace

bool PreparerLeProcessus() {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF && open("/dev/null", O_RDONLY) != fd) return false;
  for (std::size_t i = 0; i < std::size(kChanges); ++i) ignore[i] = IgnoreAuDepart(kChanges[i]);
  std::signal(SIGPIPE, SIG_IGN);
  if (AssezDeDescripteurs()) return true;
  errno = EMFILE;
  return false;
}

void IntercepterLesSignaux() {
  // Ignored, SIGCHLD would have the system reap the conversions before they are waited for.
  std::signal(SIGCHLD, SIG_DFL);
  sigset_t tenus;
  sigemptyset(&tenus);
  for (std::size_t i = 0; i < std::size(kChanges); ++i) {
    const int signal = kChanges[i];
    if (signal == SIGPIPE || signal == SIGCHLD || ignore[i]) continue;
    struct sigaction action {};
    action.sa_handler = SurSignal;
    action.sa_flags = SA_RESTART;
    sigfillset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigaddset(&tenus, signal);
  }
  pthread_sigmask(SIG_BLOCK, &tenus, &attente);
  for (const int signal : kChanges) sigdelset(&attente, signal);
}

void AttendreUnSignal(int delaiMs, int fd) {
  const timespec delai{delaiMs / 1000, (delaiMs % 1000) * 1'000'000L};
  pollfd reveil{fd, POLLIN, 0};
  ppoll(fd >= 0 ? &reveil : nullptr, fd >= 0 ? 1 : 0, delaiMs < 0 ? nullptr : &delai, &attente);
}

int SignalRecu() { return recu; }

int SignauxRecus() { return nombre; }

void RetablirLesSignaux() {
  for (std::size_t i = 0; i < std::size(kChanges); ++i) {
    struct sigaction action {};
    action.sa_handler = ignore[i] ? SIG_IGN : SIG_DFL;
    sigaction(kChanges[i], &action, nullptr);
  }
  sigset_t aucun;
  sigemptyset(&aucun);
  sigprocmask(SIG_SETMASK, &aucun, nullptr);
}

void MourirDe(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t seul;
  sigemptyset(&seul);
  sigaddset(&seul, signal);
  sigprocmask(SIG_UNBLOCK, &seul, nullptr);
  raise(signal);
  _exit(128 + signal);
}
