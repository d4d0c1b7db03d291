/*
 * Reads until the buffer is full or the input ends, whatever pieces the system gives.
 */
#include "lot/octets.hpp"

#include <cerrno>
#include <unistd.h>

std::optional<std::size_t> Lire(int fd, void* tampon, std::size_t taille, off_t position) {
  char* octets = static_cast<char*>(tampon);
  std::size_t lus = 0;
  while (lus < taille) {
    // pread does not move the descriptor's offset, so the bytes already read are added.
    const ssize_t n = position < 0 ? read(fd, octets + lus, taille - lus)
                                   : pread(fd, octets + lus, taille - lus, position + static_cast<off_t>(lus));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    lus += static_cast<std::size_t>(n);
  }
  return lus;
}
