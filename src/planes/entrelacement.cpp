/*
 * Joins three planes into interleaved pixels, the reverse of the split, with one loop compiled for
 * several instruction sets. Entrelacer asks Choisir for a build from the table and calls it with
 * its own arguments. A change to the shared loop therefore reaches all the builds at once.
 */
#include "planes/entrelacement.hpp"

namespace {

// The plain loop, inlined into each instruction set's version, which vectorizes it at
// its own width: the stride-3 stores vectorize only with byte shuffles (SSSE3 and
// later), and with VBMI GCC makes each output vector with two two-vector byte permutes.
[[gnu::always_inline]] inline void ReunirSimplement(const unsigned char* __restrict rouge,
                                                    const unsigned char* __restrict vert,
                                                    const unsigned char* __restrict bleu, std::size_t pixels,
                                                    unsigned char* __restrict sortie) {
  // With i = 2, the three bytes land at 6, 7 and 8, so sortie needs room for 3 * pixels bytes. It
  // must not overlap a plane, as __restrict lets the compiler reorder loads and stores.
  for (std::size_t i = 0; i < pixels; ++i) {
    sortie[3 * i] = rouge[i];
    sortie[3 * i + 1] = vert[i];
    sortie[3 * i + 2] = bleu[i];
  }
}

// Has no target attribute, so it uses only what the whole file is compiled for and can serve where
// the other builds cannot.
void ReunirPartout(const unsigned char* rouge, const unsigned char* vert, const unsigned char* bleu,
                   std::size_t pixels, unsigned char* sortie) {
  ReunirSimplement(rouge, vert, bleu, pixels, sortie);
}

#if defined(SEPARER_PLANS_VERSIONS)
// On a processor lacking these extensions the call could stop on an illegal instruction, hence its
// pairing with AvecVbmi in the table.
__attribute__((target("avx512vbmi,avx512bw"))) void ReunirVbmi(const unsigned char* rouge, const unsigned char* vert,
                                                               const unsigned char* bleu, std::size_t pixels,
                                                               unsigned char* sortie) {
  ReunirSimplement(rouge, vert, bleu, pixels, sortie);
}

__attribute__((target(CIBLE_NIVEAU_V4))) void ReunirV4(const unsigned char* rouge, const unsigned char* vert,
                                                        const unsigned char* bleu, std::size_t pixels,
                                                        unsigned char* sortie) {
  ReunirSimplement(rouge, vert, bleu, pixels, sortie);
}

__attribute__((target("ssse3"))) void ReunirSsse3(const unsigned char* rouge, const unsigned char* vert,
                                                  const unsigned char* bleu, std::size_t pixels,
                                                  unsigned char* sortie) {
  ReunirSimplement(rouge, vert, bleu, pixels, sortie);
}

// Each row ties a build to the test that guards it. Pairing a build with a weaker test would let
// it run where its instructions do not exist.
constexpr Version<Reunion> kVersions[] = {{"vbmi", AvecVbmi, ReunirVbmi},
                                          {"x86-64-v4", AuNiveauV4, ReunirV4},
                                          {"ssse3", AvecSsse3, ReunirSsse3},
                                          {"base", Partout, ReunirPartout}};
#else
constexpr Version<Reunion> kVersions[] = {{"base", Partout, ReunirPartout}};
#endif

}  // namespace

// The span only points at the array, which has static storage and so outlives its users.
const std::span<const Version<Reunion>> kVersionsEntrelacement = kVersions;

void Entrelacer(const unsigned char* rouge, const unsigned char* vert, const unsigned char* bleu,
                std::size_t pixels, unsigned char* sortie) {
  Choisir(kVersionsEntrelacement)(rouge, vert, bleu, pixels, sortie);
}
