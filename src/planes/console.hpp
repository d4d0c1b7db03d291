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

void Ecrire(Console& console, std::string_view texte);

// Flushes the buffer; false if any write to the console has failed so far.
bool Vider(Console& console);

// For text made in place: returns room for `taille` bytes at the end of the buffer,
// flushing it first if they might not fit; Ajouter then takes in the bytes written up
// to `fin`. A buffer is flushed only whole, so its writes are of up to kTailleConsole
// bytes, less the room kept for the next `taille`.
template <std::size_t taille>
char* Reserver(Console& console) {
  static_assert(taille <= kTailleConsole, "the room asked for must fit the console buffer");
  if (taille > kTailleConsole - console.rempli) Vider(console);
  return console.tampon + console.rempli;
}
void Ajouter(Console& console, const char* fin);

// Sends out what was printed and ends the process with status 1: for a run whose
// failure has already been reported.
[[noreturn]] void Echouer(Console& console);

// Prints the message, then fails as Echouer does.
[[noreturn]] void Abandonner(Console& console, std::string_view message);
