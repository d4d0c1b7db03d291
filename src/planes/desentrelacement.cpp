#include "desentrelacement.hpp"

void Desentrelacer(const unsigned char* entree, std::size_t pixels, unsigned char* rouge,
                   unsigned char* vert, unsigned char* bleu) {
  for (std::size_t i = 0; i < pixels; ++i) {
    rouge[i] = entree[3 * i];
    vert[i] = entree[3 * i + 1];
    bleu[i] = entree[3 * i + 2];
  }
}
