#include "lot/demarrage.hpp"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include "lot/ressources.hpp"

namespace {

volatile std::sig_atomic_t recu = 0;
volatile std::sig_atomic_t nombre = 0;
volatile std::sig_atomic_t enfants = 0;

// The signals the runner changes, and whether each was ignored when it started.
constexpr int kChanges[] = {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGPIPE};
bool ignore[sizeof kChanges / sizeof kChanges[0]];
// The mask the runner was started with, but for the signals it catches: what it waits in.
sigset_t attente;

void SurSignal(int signal) {
  if (signal == SIGCHLD)
    enfants = 1;
  else {
    recu = signal;
    nombre = nombre + 1;
  }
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
  sigset_t tenus;
  sigemptyset(&tenus);
  for (std::size_t i = 0; i < std::size(kChanges); ++i) {
    const int signal = kChanges[i];
    if (signal == SIGPIPE || (signal != SIGCHLD && ignore[i])) continue;
    struct sigaction action {};
    action.sa_handler = SurSignal;
    action.sa_flags = SA_RESTART;
    sigfillset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigaddset(&tenus, signal);
  }
  sigprocmask(SIG_BLOCK, &tenus, &attente);
  for (const int signal : kChanges) sigdelset(&attente, signal);
}

void AttendreUnSignal(int delaiMs) {
  // A child's end already come in, not yet taken, is not waited for again.
  if (enfants != 0 && delaiMs != 0) return;
  const timespec delai{delaiMs / 1000, (delaiMs % 1000) * 1'000'000L};
  ppoll(nullptr, 0, delaiMs < 0 ? nullptr : &delai, &attente);
}

int SignalRecu() { return recu; }

int SignauxRecus() { return nombre; }

bool EnfantsFinis() {
  const bool finis = enfants != 0;
  enfants = 0;
  return finis;
}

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
