#pragma once

// Compiles a hot loop for several x86-64 instruction sets as well as the baseline; the
// best one the processor has is picked when the program loads. The build defines
// SEPARER_PLANS_VERSIONS only where the toolchain and the C library support this
// (ifunc); elsewhere the loop is compiled once. Clang builds the clones it knows and
// ignores the others. No AVX2 version: on the AVX2 host measured (bench/README.md) the
// 256-bit split ran 1.19x the time of the SSSE3 one, and the join and the progress
// lines gained nothing from it. The split and the join list their builds themselves
// (versions.hpp), so that the tests can run each one.
#if defined(SEPARER_PLANS_VERSIONS)
#define VERSIONS_SIMD __attribute__((target_clones("arch=x86-64-v4", "ssse3", "default")))
#else
#define VERSIONS_SIMD
#endif
