/*
 * Fixes how LireDimension turns text into a 32-bit dimension and how CompterPixels multiplies two
 * dimensions whose product may not fit. Each table row runs as its own test, and out-of-range
 * results are expected to wrap, not to be rejected.
 */
#include <gtest/gtest.h>

#include <climits>

#include "command/dimension.hpp"

namespace {

struct CasDimension {
  const char* texte;
  std::int32_t valeur;
};

// GoogleTest calls this to show a row; PrintToString escapes control characters such as the tabs
// in the whitespace row.
void PrintTo(const CasDimension& c, std::ostream* f) { *f << testing::PrintToString(std::string(c.texte)); }

class Dimension : public testing::TestWithParam<CasDimension> {};

TEST_P(Dimension, ParsesLikeStrtolThenWrapsTo32Bits) {
  EXPECT_EQ(LireDimension(GetParam().texte), GetParam().valeur) << '"' << GetParam().texte << '"';
}

// Two limits apply in turn: the value saturates at 64 bits, then only its low 32 bits are kept. So
// 4294967297 (2^32 + 1) gives 1, twenty nines saturate to 2^63 - 1 and give -1, and their negative
// saturates to -2^63 and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cas, Dimension,
    testing::Values(CasDimension{"12", 12}, CasDimension{"12abc", 12}, CasDimension{"abc", 0}, CasDimension{"", 0},
                    CasDimension{" 7", 7}, CasDimension{"\t\n\v\f\r 8", 8}, CasDimension{"-3", -3},
                    CasDimension{"+5", 5}, CasDimension{"007", 7}, CasDimension{"1 2", 1}, CasDimension{"0x10", 0},
                    CasDimension{"- 3", 0}, CasDimension{"--3", 0}, CasDimension{"+-3", 0}, CasDimension{"3.9", 3},
                    CasDimension{"2147483647", INT32_MAX}, CasDimension{"2147483648", INT32_MIN},
                    CasDimension{"-2147483648", INT32_MIN}, CasDimension{"-2147483649", INT32_MAX},
                    CasDimension{"4294967296", 0}, CasDimension{"4294967297", 1},
                    CasDimension{"9223372036854775807", -1}, CasDimension{"99999999999999999999", -1},
                    CasDimension{"-99999999999999999999", 0}, CasDimension{"-9223372036854775808", 0}));

struct CasProduit {
  std::int32_t Dim1, Dim2, NbPixels;
};

void PrintTo(const CasProduit& c, std::ostream* f) { *f << c.Dim1 << " x " << c.Dim2; }

class Produit : public testing::TestWithParam<CasProduit> {};

TEST_P(Produit, WrapsModulo2To32) {
  EXPECT_EQ(CompterPixels(GetParam().Dim1, GetParam().Dim2), GetParam().NbPixels);
}

// 46341 squared is 2147488281, just above INT32_MAX; subtracting 2^32 leaves -2147479015.
INSTANTIATE_TEST_SUITE_P(Cas, Produit,
                         testing::Values(CasProduit{2, 3, 6}, CasProduit{-2, -3, 6}, CasProduit{-2, 3, -6},
                                         CasProduit{0, 5, 0}, CasProduit{65536, 65536, 0},
                                         CasProduit{65536, 32768, INT32_MIN}, CasProduit{46341, 46341, -2147479015},
                                         CasProduit{INT32_MAX, 1, INT32_MAX}, CasProduit{INT32_MIN, -1, INT32_MIN}));

}  // namespace
