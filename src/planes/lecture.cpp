/*
 * Fills the sources' buffers with a chunk while printing progress. Each turn finds the source
 * furthest behind, prints up to the pixel it holds back, flushes the console, then reads once from
 * that source.
 */
#include "planes/lecture.hpp"

#include <algorithm>
#include <array>

#include "planes/transfert.hpp"

namespace {

void Imprimer(Console& console, Progression& progression, std::int32_t fin) {
  // One reservation may not hold all the lines, so the loop relies on EcrireLignes advancing
  // suivante.
  while (progression.suivante < fin)
    Ajouter(console, EcrireLignes(progression, fin, Reserver<kPlaceRequise>(console)));
}

}  // namespace

Arrivee LirePixels(Console& console, Progression& progression, std::span<const Source> sources, std::int32_t premier,
                   std::int32_t pixels) {
  std::array<std::size_t, kSourcesMax> lus{};
  // Rounds down: 7 bytes at 3 per pixel count as 2 pixels, and the next read continues after the
  // odd byte.
  const auto complets = [&](std::size_t i) { return static_cast<std::int32_t>(lus[i] / sources[i].octetsParPixel); };
  for (;;) {
    std::size_t lente = 0;
    for (std::size_t i = 1; i < sources.size(); ++i)
      if (complets(i) < complets(lente)) lente = i;
    const std::int32_t attendu = complets(lente);
    // With premier 65536, pixels 100 and attendu 40, the bound is 65577, just past awaited pixel
    // 65576.
    Imprimer(console, progression, premier + std::min(pixels, attendu + 1));
    if (attendu == pixels) return {pixels, -1, false};
    Vider(console);
    const Source& source = sources[lente];
    const std::size_t voulus = pixels * source.octetsParPixel;
    // The slowest source still lacks bytes here, so the request is never empty and 0 bytes means
    // end of input.
    const Lecture lecture = LireUneFois(source.fd, source.tampon + lus[lente], voulus - lus[lente]);
    if (lecture.erreur || lecture.octets == 0) return {attendu, static_cast<int>(lente), lecture.erreur};
    lus[lente] += lecture.octets;
  }
}
