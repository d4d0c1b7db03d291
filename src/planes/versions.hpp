#pragma once

#include <span>

// The builds of a fast loop for several instruction sets, listed best first, each with
// whether this processor can run it; the last one runs everywhere. SEPARER_PLANS_VERSIONS
// is defined where the clones of simd.hpp build (x86, with ifunc); elsewhere each loop
// has its plain build alone.
template <typename Fonction>
struct Version {
  const char* nom;
  bool (*disponible)();
  Fonction* fonction;
};

// Asked per chunk: as cheap as an ifunc resolver (bench/README.md), and runs nothing of ours before sanitizers.
template <typename Fonction>
Fonction* Choisir(std::span<const Version<Fonction>> versions) {
  for (const Version<Fonction>& version : versions)
    if (version.disponible()) return version.fonction;
  return versions.back().fonction;
}

inline bool Partout() { return true; }

#if defined(SEPARER_PLANS_VERSIONS)
// A byte permute over two vectors (VBMI) on the masks and byte moves of AVX512BW.
inline bool AvecVbmi() { return __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw"); }

// The instruction sets of the x86-64-v4 level, as a target list rather than
// "arch=x86-64-v4": a 32-bit build's i686 cannot inline a plain loop into a function of
// another arch.
#define CIBLE_NIVEAU_V4                                                                            \
  "sse3,ssse3,sse4.1,sse4.2,popcnt,cx16,sahf,avx,avx2,bmi,bmi2,f16c,fma,lzcnt,movbe,xsave,avx512f," \
  "avx512bw,avx512cd,avx512dq,avx512vl"

inline bool AuNiveauV4() {
#if defined(__clang__)
  // Clang 14 names no level: the five AVX-512 sets that the level adds to the ones below,
  // which every processor that has them has.
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512vl");
#else
  return __builtin_cpu_supports("x86-64-v4");
#endif
}

inline bool AvecSsse3() { return __builtin_cpu_supports("ssse3"); }
#endif
