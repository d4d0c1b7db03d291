#pragma once

#include <cstddef>
#include <string_view>

// Buffered writer for everything the run prints. A failed write is remembered rather
// than fatal, so that the conversion still completes and the planes come out whole;
// the run then ends with status 1. Texts at least as large as the buffer go straight
// to the descriptor once the buffer is flushed.
struct Console {
  int fd;
  bool enErreur = false;
  std::size_t rempli = 0;
  char tampon[1 << 16]{};
};

void Ecrire(Console& console, std::string_view texte);

// Flushes the buffer; false if any write to the console has failed so far.
bool Vider(Console& console);

// Prints the message and ends the process with status 1.
[[noreturn]] void Abandonner(Console& console, std::string_view message);
