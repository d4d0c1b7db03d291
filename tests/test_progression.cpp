#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "planes/progression.hpp"
#include "reference.hpp"

namespace {

// Appends the lines up to `fin`, each call into a buffer of the documented size.
void Continuer(Progression& progression, std::int32_t fin, std::string& lignes) {
  static std::vector<char> tampon(kPlaceRequise);
  while (progression.suivante < fin) lignes.append(tampon.data(), EcrireLignes(progression, fin, tampon.data()));
}

// Produces the lines from `debut` to `fin`, asking for at most `pas` lines at a time.
std::string Produire(std::int32_t debut, std::int32_t fin, std::int32_t pas) {
  auto progression = std::make_unique<Progression>();
  progression->suivante = debut;
  std::string lignes;
  while (progression->suivante < fin)
    Continuer(*progression, static_cast<std::int32_t>(std::min<std::int64_t>(fin, std::int64_t{progression->suivante} + pas)), lignes);
  return lignes;
}

struct Plage {
  std::int32_t debut, fin;
};

void PrintTo(const Plage& p, std::ostream* f) { *f << p.debut << ".." << p.fin; }

class Progressions : public testing::TestWithParam<Plage> {};

// Steps that fall inside blocks, on their edges, and the conversion's own step.
TEST_P(Progressions, MatchesTheReferenceWhateverTheStep) {
  const Plage plage = GetParam();
  const std::string attendu = LignesReference(plage.debut, plage.fin);
  for (std::int32_t pas : {1, 7, kLignesParBloc - 1, kLignesParBloc, kLignesParBloc + 1, 65536, INT32_MAX}) {
    SCOPED_TRACE(testing::Message() << "lines " << plage.debut << " to " << plage.fin << ", step " << pas);
    const std::string produit = Produire(plage.debut, plage.fin, pas);
    ASSERT_EQ(produit.size(), attendu.size());
    ASSERT_TRUE(produit == attendu) << "first difference at byte "
                                    << std::mismatch(produit.begin(), produit.end(), attendu.begin()).first -
                                           produit.begin();
  }
}

// Where the line length grows (10, 100, ... 10^9), where carries run through the leading
// digits (19999999 to 20000000), and up to the largest count.
INSTANTIATE_TEST_SUITE_P(Plages, Progressions,
                         testing::Values(Plage{0, 0}, Plage{0, 1}, Plage{0, 11}, Plage{0, 101}, Plage{0, 1001},
                                         Plage{0, 10001}, Plage{0, 250001}, Plage{500, 1500}, Plage{9000, 11001},
                                         Plage{90000, 110001},
                                         Plage{990000, 1010001}, Plage{9990000, 10010001},
                                         Plage{19990000, 20010001}, Plage{99990000, 100010001},
                                         Plage{999990000, 1000010001}, Plage{1999990000, 2000010001},
                                         Plage{INT32_MAX - 25000, INT32_MAX}, Plage{123, 123}));

TEST(Progression, RestartsFromZeroAfterAnEarlierRun) {
  auto progression = std::make_unique<Progression>();
  for (std::int32_t fin : {25000, 3}) {
    progression->suivante = 0;
    std::string lignes;
    Continuer(*progression, fin, lignes);
    EXPECT_EQ(lignes, LignesReference(0, fin));
  }
}

}  // namespace
