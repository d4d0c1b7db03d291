// Micro-benchmark of the split and join loops alone: every build of each that this
// processor runs (src/planes/versions.hpp), on one chunk of 65,536 pixels of random
// bytes (the program's chunk, 192 KiB of image: it stays in the caches), 2,000 times
// over. Prints nanoseconds per pixel for each, the median of 7 trials.
// Target boucles: cmake --build build --target boucles && build/boucles

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "planes/desentrelacement.hpp"
#include "planes/entrelacement.hpp"

namespace {

constexpr std::size_t kPixels = 1 << 16;
constexpr int kTours = 2000, kEssais = 7;

std::vector<unsigned char> Aleatoire(std::size_t taille) {
  std::mt19937 generateur(7);
  std::vector<unsigned char> octets(taille);
  for (unsigned char& octet : octets) octet = static_cast<unsigned char>(generateur());
  return octets;
}

template <typename Faire>
double NanosecondesParPixel(Faire faire) {
  std::vector<double> essais;
  for (int essai = 0; essai < kEssais; ++essai) {
    const auto debut = std::chrono::steady_clock::now();
    for (int tour = 0; tour < kTours; ++tour) {
      faire();
      asm volatile("" ::: "memory");  // each round's output counts as read
    }
    essais.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - debut).count() /
                     (double{kTours} * kPixels));
  }
  std::nth_element(essais.begin(), essais.begin() + kEssais / 2, essais.end());
  return essais[kEssais / 2];
}

template <typename Fonction, typename Faire>
void Mesurer(const char* boucle, std::span<const Version<Fonction>> versions, Faire faire) {
  for (const Version<Fonction>& version : versions) {
    if (!version.disponible()) {
      std::printf("%-6s %-10s not run: this processor lacks it\n", boucle, version.nom);
      continue;
    }
    std::printf("%-6s %-10s %.4f ns/pixel\n", boucle, version.nom, NanosecondesParPixel([&] { faire(version.fonction); }));
  }
}

}  // namespace

int main() {
  const std::vector<unsigned char> image = Aleatoire(3 * kPixels);
  std::vector<unsigned char> r = Aleatoire(kPixels), v = Aleatoire(kPixels), b = Aleatoire(kPixels), sortie(3 * kPixels);
  Mesurer("split", kVersionsDesentrelacement,
          [&](Separation* separer) { separer(image.data(), kPixels, r.data(), v.data(), b.data()); });
  Mesurer("join", kVersionsEntrelacement,
          [&](Reunion* reunir) { reunir(r.data(), v.data(), b.data(), kPixels, sortie.data()); });
}
