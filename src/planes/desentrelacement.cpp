/*
 * Splits interleaved pixels into three planes with one loop compiled for several instruction sets.
 * Desentrelacer hands the table of builds to Choisir and calls the function it gets back. Since
 * the builds share the loop, they differ in speed and not in result.
 */
#include "planes/desentrelacement.hpp"

namespace {

// The plain loop, inlined into each instruction set's version, which vectorizes it at
// its own width: the stride-3 loads vectorize only with byte shuffles (SSSE3 and later),
// and with VBMI GCC makes each vector of a plane with two two-vector byte permutes.
[[gnu::always_inline]] inline void SeparerSimplement(const unsigned char* __restrict entree, std::size_t pixels,
                                                     unsigned char* __restrict rouge, unsigned char* __restrict vert,
                                                     unsigned char* __restrict bleu) {
  // Pixel 2 takes bytes 6, 7 and 8 of the input. __restrict promises that the planes overlap
  // neither each other nor the input; a caller breaking this gets undefined results.
  for (std::size_t i = 0; i < pixels; ++i) {
    rouge[i] = entree[3 * i];
    vert[i] = entree[3 * i + 1];
    bleu[i] = entree[3 * i + 2];
  }
}

void SeparerPartout(const unsigned char* entree, std::size_t pixels, unsigned char* rouge, unsigned char* vert,
                    unsigned char* bleu) {
  SeparerSimplement(entree, pixels, rouge, vert, bleu);
}

#if defined(SEPARER_PLANS_VERSIONS)
// The target attribute allows these instructions in this function alone, so it must be reached
// only after AvecVbmi has accepted the processor.
__attribute__((target("avx512vbmi,avx512bw"))) void SeparerVbmi(const unsigned char* entree, std::size_t pixels,
                                                                unsigned char* rouge, unsigned char* vert,
                                                                unsigned char* bleu) {
  SeparerSimplement(entree, pixels, rouge, vert, bleu);
}

// The macro and AuNiveauV4 must agree: a processor that passes the test has to support whatever
// the macro enables.
__attribute__((target(CIBLE_NIVEAU_V4))) void SeparerV4(const unsigned char* entree, std::size_t pixels,
                                                         unsigned char* rouge, unsigned char* vert,
                                                         unsigned char* bleu) {
  SeparerSimplement(entree, pixels, rouge, vert, bleu);
}

__attribute__((target("ssse3"))) void SeparerSsse3(const unsigned char* entree, std::size_t pixels,
                                                   unsigned char* rouge, unsigned char* vert, unsigned char* bleu) {
  SeparerSimplement(entree, pixels, rouge, vert, bleu);
}

// Order decides the choice, so a new build goes before those it outperforms, and "base", which
// needs no extra instruction set, stays last as the fallback.
constexpr Version<Separation> kVersions[] = {{"vbmi", AvecVbmi, SeparerVbmi},
                                             {"x86-64-v4", AuNiveauV4, SeparerV4},
                                             {"ssse3", AvecSsse3, SeparerSsse3},
                                             {"base", Partout, SeparerPartout}};
#else
// Without the macro no targeted build is compiled, and a table of one entry lets Desentrelacer
// stay the same.
constexpr Version<Separation> kVersions[] = {{"base", Partout, SeparerPartout}};
#endif

}  // namespace

const std::span<const Version<Separation>> kVersionsDesentrelacement = kVersions;

void Desentrelacer(const unsigned char* entree, std::size_t pixels, unsigned char* rouge, unsigned char* vert,
                   unsigned char* bleu) {
  Choisir(kVersionsDesentrelacement)(entree, pixels, rouge, vert, bleu);
}
