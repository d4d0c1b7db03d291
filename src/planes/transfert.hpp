#pragma once

#include <cstddef>
#include <sys/types.h>

// Transfers on a file descriptor, retried on EINTR. A descriptor left non-blocking by
// whoever handed it over is waited on, so that it behaves as a blocking one.

struct Lecture {
  std::size_t octets;  // bytes read before end of input or the error
  bool erreur;
};

// One read of at most `taille` bytes: whatever is there, or 0 at end of input.
Lecture LireUneFois(int fd, unsigned char* tampon, std::size_t taille);

// Writes all `taille` bytes; false as soon as a write fails or writes nothing. A
// datagram socket that refuses a write as too large (EMSGSIZE) gets the same bytes in
// smaller pieces.
bool EcrireTout(int fd, const void* donnees, std::size_t taille);

// open(2) with O_CLOEXEC, never returning 0, 1 or 2: with a standard descriptor closed,
// a file of the run would otherwise take its place and receive what is meant for it.
// -1 with errno set on failure; a file created exclusively (O_CREAT | O_EXCL) that
// cannot be moved off 0-2 is removed again, as if never created.
int OuvrirHorsStandard(const char* nom, int drapeaux, mode_t mode = 0);

// A hint, for a descriptor that is a pipe: widen it to 1 MiB, so that the report goes
// out in fewer and larger writes. A refusal, or a descriptor that is not a pipe,
// changes nothing.
void AgrandirTube(int fd);
