#include "descripteur.hpp"

#include <cerrno>
#include <unistd.h>

Lecture LireTout(int fd, unsigned char* tampon, std::size_t taille) {
  std::size_t lus = 0;
  while (lus < taille) {
    ssize_t n = read(fd, tampon + lus, taille - lus);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return {lus, true};
    }
    lus += static_cast<std::size_t>(n);
  }
  return {lus, false};
}

bool EcrireTout(int fd, const void* donnees, std::size_t taille) {
  const char* octets = static_cast<const char*>(donnees);
  while (taille > 0) {
    ssize_t n = write(fd, octets, taille);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    octets += n;
    taille -= static_cast<std::size_t>(n);
  }
  return true;
}
