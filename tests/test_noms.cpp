/*
 * Checks that ConstruireNoms keeps the generic name as given and derives four file names from it
 * by appending .pic, .r, .v and .b.
 */
#include <gtest/gtest.h>

#include "command/noms.hpp"

namespace {

struct CasNoms {
  std::string generique, entree, rouge, vert, bleu;
};

// Cut to 20 characters so that the 300-character row stays readable in test output.
void PrintTo(const CasNoms& c, std::ostream* f) { *f << testing::PrintToString(c.generique.substr(0, 20)); }

class Noms : public testing::TestWithParam<CasNoms> {};

TEST_P(Noms, AppendEachSuffixToTheUnchangedGenericName) {
  const CasNoms& cas = GetParam();
  const NomsFichiers noms = ConstruireNoms(cas.generique);
  EXPECT_EQ(noms.NomFic, cas.generique);
  EXPECT_EQ(noms.NomFicIn, cas.entree);
  EXPECT_EQ(noms.NomResR, cas.rouge);
  EXPECT_EQ(noms.NomResV, cas.vert);
  EXPECT_EQ(noms.NomResB, cas.bleu);
}

const std::string kLong(300, 'n');

// Suffixes are added, never substituted: img.pic becomes img.pic.pic. Percent sequences must stay
// literal, an empty name leaves the bare suffixes, and a long name must not be truncated.
INSTANTIATE_TEST_SUITE_P(
    Cas, Noms,
    testing::Values(CasNoms{"img", "img.pic", "img.r", "img.v", "img.b"},
                    CasNoms{"out/img", "out/img.pic", "out/img.r", "out/img.v", "out/img.b"},
                    CasNoms{"img.pic", "img.pic.pic", "img.pic.r", "img.pic.v", "img.pic.b"},
                    CasNoms{"/abs/dir.d/x", "/abs/dir.d/x.pic", "/abs/dir.d/x.r", "/abs/dir.d/x.v", "/abs/dir.d/x.b"},
                    CasNoms{"a b%s%d", "a b%s%d.pic", "a b%s%d.r", "a b%s%d.v", "a b%s%d.b"},
                    CasNoms{"", ".pic", ".r", ".v", ".b"},
                    CasNoms{kLong, kLong + ".pic", kLong + ".r", kLong + ".v", kLong + ".b"}));

}  // namespace
