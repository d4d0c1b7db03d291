#include "desentrelacement.hpp"

#include "simd.hpp"

// The stride-3 loads vectorize only with byte shuffles (SSSE3 and later on x86-64).
VERSIONS_SIMD void Desentrelacer(const unsigned char* __restrict entree, std::size_t pixels,
                                 unsigned char* __restrict rouge, unsigned char* __restrict vert,
                                 unsigned char* __restrict bleu) {
  for (std::size_t i = 0; i < pixels; ++i) {
    rouge[i] = entree[3 * i];
    vert[i] = entree[3 * i + 1];
    bleu[i] = entree[3 * i + 2];
  }
}
