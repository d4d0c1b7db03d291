#pragma once

#include <cstddef>

// Whole-buffer transfers on a file descriptor, retried on short counts and EINTR.

struct Lecture {
  std::size_t octets;  // bytes read before end of input or the error
  bool erreur;
};

// Reads until `taille` bytes are in, the input ends, or a read fails.
Lecture LireTout(int fd, unsigned char* tampon, std::size_t taille);

// Writes all `taille` bytes; false as soon as a write fails.
bool EcrireTout(int fd, const void* donnees, std::size_t taille);
