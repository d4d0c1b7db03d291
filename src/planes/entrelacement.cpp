#include "planes/entrelacement.hpp"

#include "planes/simd.hpp"

namespace {

// The stride-3 stores vectorize only with byte shuffles (SSSE3 and later on x86-64).
VERSIONS_SIMD void Reunir(const unsigned char* __restrict rouge, const unsigned char* __restrict vert,
                          const unsigned char* __restrict bleu, std::size_t pixels,
                          unsigned char* __restrict sortie) {
  for (std::size_t i = 0; i < pixels; ++i) {
    sortie[3 * i] = rouge[i];
    sortie[3 * i + 1] = vert[i];
    sortie[3 * i + 2] = bleu[i];
  }
}

}  // namespace

// The versions are kept inside this file: only GCC exports a dispatched function by its
// plain name.
void Entrelacer(const unsigned char* rouge, const unsigned char* vert, const unsigned char* bleu,
                std::size_t pixels, unsigned char* sortie) {
  Reunir(rouge, vert, bleu, pixels, sortie);
}
