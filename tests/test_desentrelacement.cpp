/*
 * Runs each listed version of the loop that splits three-byte pixels into three separate planes.
 * Random input is compared plane by plane with PlanReference, then a second input carries every
 * byte value through. The output buffers are filled with a known byte beforehand, so a stray write
 * next to a plane shows up.
 */
#include <gtest/gtest.h>

#include <string>

#include "planes/desentrelacement.hpp"
#include "aleatoire.hpp"
#include "par_version.hpp"
#include "reference.hpp"

namespace {

class Separations : public ParVersion<Separation> {};

// Every size at every alignment.
TEST_P(Separations, MatchesTheReferenceForEverySizeAndAlignment) {
  for (std::size_t pixels : kTailles) {
    for (std::size_t decalage = 0; decalage < 4; ++decalage) {
      const std::string entree = Aleatoire(3 * pixels + decalage, static_cast<unsigned>(pixels));
      const auto* debut = reinterpret_cast<const unsigned char*>(entree.data()) + decalage;
      // One guard byte after each plane catches writes past its end.
      std::string plans[3];
      for (std::string& plan : plans) plan.assign(pixels + 1 + decalage, '\x5a');
      auto destination = [&](int plan) { return reinterpret_cast<unsigned char*>(plans[plan].data()) + decalage; };
      GetParam().fonction(debut, pixels, destination(0), destination(1), destination(2));
      for (int plan = 0; plan < 3; ++plan) {
        SCOPED_TRACE(testing::Message() << pixels << " pixels, offset " << decalage << ", plane " << plan);
        EXPECT_EQ(plans[plan].substr(decalage, pixels), PlanReference(entree.substr(decalage), plan));
        // The bytes skipped to misalign the plane are guards too. For 5 pixels at offset 2 the
        // buffer holds 8 bytes: output in 2 to 6, guards at 0, 1 and 7.
        EXPECT_EQ(plans[plan].substr(0, decalage) + plans[plan].substr(decalage + pixels),
                  std::string(decalage + 1, '\x5a'));
      }
    }
  }
}

TEST_P(Separations, PassesEveryByteValueUnchanged) {
  std::string entree;
  // Dividing by 3 repeats each value across one pixel (0,0,0,1,1,1 up to 255), so every plane must
  // come out as 0 to 255 in order.
  for (int valeur = 0; valeur < 3 * 256; ++valeur) entree += static_cast<char>(valeur / 3);
  std::string plans[3];
  for (std::string& plan : plans) plan.assign(256, '\0');
  GetParam().fonction(reinterpret_cast<const unsigned char*>(entree.data()), 256,
                      reinterpret_cast<unsigned char*>(plans[0].data()),
                      reinterpret_cast<unsigned char*>(plans[1].data()),
                      reinterpret_cast<unsigned char*>(plans[2].data()));
  // The cast matters where char is signed: byte 200 would otherwise compare as -56.
  for (int valeur = 0; valeur < 256; ++valeur)
    for (const std::string& plan : plans) ASSERT_EQ(static_cast<unsigned char>(plan[valeur]), valeur);
}

INSTANTIATE_TEST_SUITE_P(Versions, Separations, testing::ValuesIn(kVersionsDesentrelacement),
                         NomDeVersion<Separation>);

}  // namespace
