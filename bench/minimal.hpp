// What the minimal floor probes share: whole reads, whole writes, and the report's
// bytes made by memset in a buffer of the program's size, written each time it is full.
// Nothing else: no messages, no checks beyond the calls failing, no line formatting.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace minimal {

inline constexpr std::size_t kTailleTexte = 1 << 18;  // the program's console buffer

[[noreturn]] inline void Echouer() { std::exit(1); }

// Built with MINIMAL_TUBE (targets minimal-tube-separer, minimal-tube-reunir), a pipe on
// standard output is first widened to 1 MiB, as the commands do: the floor for a report
// that is piped.
inline void AgrandirTube() {
#if defined(MINIMAL_TUBE)
  constexpr int kTailleTube = 1 << 20;
  const int taille = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
  if (taille > 0 && taille < kTailleTube) fcntl(STDOUT_FILENO, F_SETPIPE_SZ, kTailleTube);
#endif
}

// Reads up to `taille` bytes, fewer only at the end of the file.
inline std::size_t LireTout(int fd, unsigned char* tampon, std::size_t taille) {
  std::size_t lus = 0;
  while (lus < taille) {
    const ssize_t n = read(fd, tampon + lus, taille - lus);
    if (n < 0) Echouer();
    if (n == 0) break;
    lus += static_cast<std::size_t>(n);
  }
  return lus;
}

inline void EcrireTout(int fd, const void* donnees, std::size_t taille) {
  const char* octets = static_cast<const char*>(donnees);
  while (taille > 0) {
    const ssize_t n = write(fd, octets, taille);
    if (n <= 0) Echouer();
    octets += n;
    taille -= static_cast<std::size_t>(n);
  }
}

// Bytes of the lines "premier\n" to "(dernier - 1)\n".
inline std::size_t OctetsDesLignes(std::int64_t premier, std::int64_t dernier) {
  std::size_t octets = 0;
  std::int64_t bas = 0, haut = 10;
  for (std::size_t chiffres = 1; bas < dernier; ++chiffres, bas = haut, haut *= 10) {
    const std::int64_t de = premier > bas ? premier : bas, a = dernier < haut ? dernier : haut;
    if (de < a) octets += static_cast<std::size_t>(a - de) * (chiffres + 1);
  }
  return octets;
}

// The report: `octets` more bytes of text, sent out 256 KiB at a time.
struct Texte {
  char tampon[kTailleTexte];
  std::size_t rempli = 0;

  void Ajouter(std::size_t octets) {
    while (octets > 0) {
      const std::size_t ici = octets < kTailleTexte - rempli ? octets : kTailleTexte - rempli;
      std::memset(tampon + rempli, '7', ici);
      rempli += ici;
      octets -= ici;
      if (rempli == kTailleTexte) Vider();
    }
  }
  void Vider() {
    EcrireTout(STDOUT_FILENO, tampon, rempli);
    rempli = 0;
  }
};

// NAME DIM1 DIM2 [PIXELS PER CHUNK]: the pixel count and the chunk size.
inline std::int64_t Pixels(char** argv) { return std::atoll(argv[2]) * std::atoll(argv[3]); }
inline std::size_t Tranche(int argc, char** argv) { return argc > 4 ? std::atoll(argv[4]) : std::size_t{1} << 16; }

}  // namespace minimal
