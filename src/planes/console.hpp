#pragma once

#include <cstddef>
#include <string_view>

// Buffered writer for everything the run prints. A failed write is remembered rather
// than fatal, so that the conversion still completes and the planes come out whole;
// the run then ends with status 1, and nothing more is sent to the descriptor.
inline constexpr std::size_t kTailleConsole = 1 << 18;

struct Console {
  int fd;
  char* tampon;  // kTailleConsole bytes, kept apart so that it stays in zeroed storage
  bool enErreur = false;
  std::size_t rempli = 0;
};

// A hint, for a console that is a pipe: widen it, so that the report goes out in fewer
// and larger writes. A refusal, or a console that is not a pipe, changes nothing.
void AgrandirTube(const Console& console);

void Ecrire(Console& console, std::string_view texte);

// For text made in place: returns room for `taille` bytes at the end of the buffer,
// flushing it first if needed; Ajouter then takes in the bytes written up to `fin`.
char* Reserver(Console& console, std::size_t taille);
void Ajouter(Console& console, const char* fin);

// Flushes the buffer; false if any write to the console has failed so far.
bool Vider(Console& console);

// Prints the message and ends the process with status 1.
[[noreturn]] void Abandonner(Console& console, std::string_view message);
