#include <gtest/gtest.h>

#include <string>

#include "planes/desentrelacement.hpp"
#include "aleatoire.hpp"
#include "reference.hpp"

namespace {

// Sizes around vector widths and the conversion's buffer, at every alignment.
TEST(Desentrelacement, MatchesTheReferenceForEverySizeAndAlignment) {
  for (std::size_t pixels : {0, 1, 2, 3, 5, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 1000, 4095, 65536, 65537}) {
    for (std::size_t decalage = 0; decalage < 4; ++decalage) {
      const std::string entree = Aleatoire(3 * pixels + decalage, static_cast<unsigned>(pixels));
      const auto* debut = reinterpret_cast<const unsigned char*>(entree.data()) + decalage;
      // One guard byte after each plane catches writes past its end.
      std::string plans[3];
      for (std::string& plan : plans) plan.assign(pixels + 1 + decalage, '\x5a');
      auto destination = [&](int plan) { return reinterpret_cast<unsigned char*>(plans[plan].data()) + decalage; };
      Desentrelacer(debut, pixels, destination(0), destination(1), destination(2));
      for (int plan = 0; plan < 3; ++plan) {
        SCOPED_TRACE(testing::Message() << pixels << " pixels, offset " << decalage << ", plane " << plan);
        EXPECT_EQ(plans[plan].substr(decalage, pixels), PlanReference(entree.substr(decalage), plan));
        EXPECT_EQ(plans[plan].substr(0, decalage) + plans[plan].substr(decalage + pixels),
                  std::string(decalage + 1, '\x5a'));
      }
    }
  }
}

TEST(Desentrelacement, PassesEveryByteValueUnchanged) {
  std::string entree;
  for (int valeur = 0; valeur < 3 * 256; ++valeur) entree += static_cast<char>(valeur / 3);
  std::string plans[3];
  for (std::string& plan : plans) plan.assign(256, '\0');
  Desentrelacer(reinterpret_cast<const unsigned char*>(entree.data()), 256,
                reinterpret_cast<unsigned char*>(plans[0].data()), reinterpret_cast<unsigned char*>(plans[1].data()),
                reinterpret_cast<unsigned char*>(plans[2].data()));
  for (int valeur = 0; valeur < 256; ++valeur)
    for (const std::string& plan : plans) ASSERT_EQ(static_cast<unsigned char>(plan[valeur]), valeur);
}

}  // namespace
