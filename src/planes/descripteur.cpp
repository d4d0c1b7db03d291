/*
 * Wraps read and write so that callers see progress, end of input or a lasting error. After a
 * failed call both loops ask Reessayer whether to try again, which for a descriptor that is not
 * ready first sleeps in poll.
 */
#include "descripteur.hpp"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

// True once the descriptor is ready for `evenement`, or would fail at once.
bool Attendre(int fd, short evenement) {
  pollfd attente{fd, evenement, 0};
  // No time limit: a signal restarts the wait, and another poll failure makes the transfer fail.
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
  while (taille > 0) {
    const ssize_t n = write(fd, octets, taille);
    if (n < 0) {
      if (Reessayer(fd, POLLOUT)) continue;
      return false;
    }
    // write may take only part of the bytes, so the next turn resumes after them.
    octets += n;
    taille -= static_cast<std::size_t>(n);
  }
  return true;
}
