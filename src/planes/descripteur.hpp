#pragma once

#include <cstddef>

// Transfers on a file descriptor, retried on EINTR. A descriptor left non-blocking by
// whoever handed it over is waited on, so that it behaves as a blocking one.

struct Lecture {
  std::size_t octets;  // bytes read before end of input or the error
  bool erreur;
};

// One read of at most `taille` bytes: whatever is there, or 0 at end of input.
Lecture LireUneFois(int fd, unsigned char* tampon, std::size_t taille);

// Writes all `taille` bytes; false as soon as a write fails.
bool EcrireTout(int fd, const void* donnees, std::size_t taille);
