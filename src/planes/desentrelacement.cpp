#include "planes/desentrelacement.hpp"

#include "planes/simd.hpp"

namespace {

// The stride-3 loads vectorize only with byte shuffles (SSSE3 and later on x86-64).
VERSIONS_SIMD void Separer(const unsigned char* __restrict entree, std::size_t pixels, unsigned char* __restrict rouge,
                           unsigned char* __restrict vert, unsigned char* __restrict bleu) {
  for (std::size_t i = 0; i < pixels; ++i) {
    rouge[i] = entree[3 * i];
    vert[i] = entree[3 * i + 1];
    bleu[i] = entree[3 * i + 2];
  }
}

}  // namespace

// The versions are kept inside this file: only GCC exports a dispatched function by its
// plain name.
void Desentrelacer(const unsigned char* entree, std::size_t pixels, unsigned char* rouge, unsigned char* vert,
                   unsigned char* bleu) {
  Separer(entree, pixels, rouge, vert, bleu);
}
