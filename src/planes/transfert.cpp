#include "planes/transfert.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// True once the descriptor is ready for `evenement`, or would fail at once.
bool Attendre(int fd, short evenement) {
  pollfd attente{fd, evenement, 0};
  while (poll(&attente, 1, -1) < 0)
    if (errno != EINTR) return false;
  return true;
}

bool Reessayer(int fd, short evenement) {
  return errno == EINTR || ((errno == EAGAIN || errno == EWOULDBLOCK) && Attendre(fd, evenement));
}

}  // namespace

Lecture LireUneFois(int fd, unsigned char* tampon, std::size_t taille) {
  for (;;) {
    const ssize_t n = read(fd, tampon, taille);
    if (n >= 0) return {static_cast<std::size_t>(n), false};
    if (!Reessayer(fd, POLLIN)) return {0, true};
  }
}

bool EcrireTout(int fd, const void* donnees, std::size_t taille) {
  const char* octets = static_cast<const char*>(donnees);
  std::size_t morceau = taille;
  while (taille > 0) {
    const ssize_t n = write(fd, octets, std::min(taille, morceau));
    if (n == 0) return false;  // nothing taken of a non-zero count: retrying would loop for ever
    if (n < 0) {
      if (errno == EMSGSIZE && morceau > 1) {
        morceau = std::min(taille, morceau) / 2;
        continue;
      }
      if (Reessayer(fd, POLLOUT)) continue;
      return false;
    }
    octets += n;
    taille -= static_cast<std::size_t>(n);
  }
  return true;
}

int OuvrirHorsStandard(const char* nom, int drapeaux, mode_t mode) {
  const int fd = open(nom, drapeaux | O_CLOEXEC, mode);
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int deplace = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int erreur = errno;
  close(fd);
  // A file this call has just created exclusively, and cannot keep for want of a
  // descriptor, is removed: the run never had it, and must not report it as there.
  if (deplace < 0 && (drapeaux & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) unlink(nom);
  errno = erreur;
  return deplace;
}

void AgrandirTube([[maybe_unused]] int fd) {
#ifdef F_SETPIPE_SZ
  constexpr int kTailleTube = 1 << 20;
  const int taille = fcntl(fd, F_GETPIPE_SZ);
  if (taille > 0 && taille < kTailleTube) fcntl(fd, F_SETPIPE_SZ, kTailleTube);
#endif
}
