#include "lecture.hpp"

#include <algorithm>

static_assert(kTailleConsole >= kPlaceRequise, "a block of progress lines must fit the console buffer");

namespace {

void Imprimer(Console& console, Progression& progression, std::int32_t fin) {
  while (progression.suivante < fin)
    Ajouter(console, EcrireLignes(progression, fin, Reserver(console, kPlaceRequise)));
}

}  // namespace

Lecture LirePixels(Console& console, Progression& progression, int fd, unsigned char* entree,
                   std::int32_t premier, std::int32_t pixels) {
  const std::size_t voulus = 3 * static_cast<std::size_t>(pixels);
  std::size_t lus = 0;
  for (;;) {
    const auto attendu = static_cast<std::int32_t>(lus / 3);
    Imprimer(console, progression, premier + std::min(pixels, attendu + 1));
    if (lus == voulus) return {lus, false};
    Vider(console);
    const Lecture lecture = LireUneFois(fd, entree + lus, voulus - lus);
    if (lecture.erreur || lecture.octets == 0) return {lus, lecture.erreur};
    lus += lecture.octets;
  }
}
