// Micro-benchmark of the report's text alone: the 139,883,982 bytes of a 4096 x 4096
// report made into one buffer a block (110,000 bytes) at a time, by memset as the floor
// probes do, by the OR of two layers as progression.cpp does (its loop's shape: a motif
// of 64 lines of 11 bytes, 64 bytes at a time), and by memcpy from one layer, the least
// that text read from memory could cost. Prints the milliseconds of each, three times.
// Build: g++ -std=c++20 -O3 -march=x86-64-v4 -o texte bench/texte.cpp (or -mavx2, ...)

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kOctets = 139883982, kBloc = 110000, kMotif = 64 * 11;
alignas(64) char destination[1 << 18];
alignas(64) char bas[kBloc + 64];
alignas(64) char tete[kMotif + 64];

[[gnu::noinline]] void Assembler(char* __restrict ici, const char* __restrict chiffres, const char* __restrict motif,
                                 std::size_t n) {
  for (std::size_t i = 0; i < n; i += kMotif) {
    const std::size_t m = n - i < kMotif ? n - i : kMotif;
    for (std::size_t k = 0; k < m; k += 64)
      for (std::size_t j = 0; j < 64; ++j) ici[i + k + j] = static_cast<char>(chiffres[i + k + j] | motif[k + j]);
  }
}

template <typename Fonction>
double Millisecondes(Fonction faire) {
  const auto debut = std::chrono::steady_clock::now();
  for (std::size_t fait = 0, bloc = 0; fait < kOctets; fait += kBloc, bloc ^= 1) {
    faire(destination + bloc * 100000);
    asm volatile("" ::: "memory");  // the buffer counts as read, as write(2) reads it
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - debut).count();
}

}  // namespace

int main() {
  for (int essai = 0; essai < 3; ++essai) {
    const double parMemset = Millisecondes([](char* ici) { std::memset(ici, '7', kBloc); });
    const double parOu = Millisecondes([](char* ici) { Assembler(ici, bas, tete, kBloc); });
    const double parMemcpy = Millisecondes([](char* ici) { std::memcpy(ici, bas, kBloc); });
    std::printf("memset %.2f ms, OR of two layers %.2f ms, memcpy %.2f ms\n", parMemset, parOu, parMemcpy);
  }
}
