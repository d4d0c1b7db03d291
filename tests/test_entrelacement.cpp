#include <gtest/gtest.h>

#include <string>

#include "planes/desentrelacement.hpp"
#include "planes/entrelacement.hpp"
#include "aleatoire.hpp"
#include "par_version.hpp"
#include "reference.hpp"

namespace {

// Fills the bytes around the output; any of them changed is a write outside it. As wide
// as the widest vector store.
constexpr char kGarde = '\x5a';
constexpr std::size_t kOctetsDeGarde = 64;

const unsigned char* Debut(const std::string& octets, std::size_t decalage = 0) {
  return reinterpret_cast<const unsigned char*>(octets.data()) + decalage;
}

// Interleaves `pixels` pixels with `reunir` into an output `decalage` bytes into a
// guarded buffer; returns the output after checking that the guard bytes are intact.
std::string EntrelacerEntreGardes(Reunion* reunir, const unsigned char* rouge, const unsigned char* vert,
                                  const unsigned char* bleu, std::size_t pixels, std::size_t decalage) {
  std::string tampon(decalage + 3 * pixels + kOctetsDeGarde, kGarde);
  reunir(rouge, vert, bleu, pixels, reinterpret_cast<unsigned char*>(tampon.data()) + decalage);
  EXPECT_EQ(tampon.substr(0, decalage) + tampon.substr(decalage + 3 * pixels),
            std::string(decalage + kOctetsDeGarde, kGarde));
  return tampon.substr(decalage, 3 * pixels);
}

class Reunions : public ParVersion<Reunion> {};

// Every plane at its own misalignment, different from the output's, so that the loop
// meets no two pointers aligned alike.
TEST_P(Reunions, MatchesTheReferenceForEverySizeAndAlignment) {
  for (std::size_t pixels : kTailles) {
    for (std::size_t decalage = 0; decalage < 4; ++decalage) {
      SCOPED_TRACE(testing::Message() << pixels << " pixels, output offset " << decalage);
      std::string plans[3];
      const unsigned char* debuts[3];
      for (int plan = 0; plan < 3; ++plan) {
        const std::size_t decalage_plan = (decalage + 1 + plan) % 4;
        plans[plan] = Aleatoire(decalage_plan + pixels, static_cast<unsigned>(3 * pixels + plan));
        debuts[plan] = Debut(plans[plan], decalage_plan);
      }
      EXPECT_EQ(EntrelacerEntreGardes(GetParam().fonction, debuts[0], debuts[1], debuts[2], pixels, decalage),
                EntrelacementReference(plans[0].substr((decalage + 1) % 4), plans[1].substr((decalage + 2) % 4),
                                       plans[2].substr((decalage + 3) % 4)));
    }
  }
}

// Each plane runs through every value in its own order, so that a byte changed or taken
// from the wrong plane shows.
TEST_P(Reunions, PassesEveryByteValueUnchanged) {
  std::string plans[3];
  for (int valeur = 0; valeur < 256; ++valeur) {
    plans[0] += static_cast<char>(valeur);
    plans[1] += static_cast<char>(255 - valeur);
    plans[2] += static_cast<char>(valeur * 7 + 3);
  }
  const std::string sortie =
      EntrelacerEntreGardes(GetParam().fonction, Debut(plans[0]), Debut(plans[1]), Debut(plans[2]), 256, 0);
  ASSERT_EQ(sortie.size(), 3u * 256);
  for (int valeur = 0; valeur < 256; ++valeur)
    for (int plan = 0; plan < 3; ++plan) ASSERT_EQ(sortie[3 * valeur + plan], plans[plan][valeur]);
}

INSTANTIATE_TEST_SUITE_P(Versions, Reunions, testing::ValuesIn(kVersionsEntrelacement), NomDeVersion<Reunion>);

// The two loops the program picks are each other's inverse: what the split takes apart
// comes back whole.
TEST(Entrelacement, UndoesTheSplit) {
  for (std::size_t pixels : kTailles) {
    SCOPED_TRACE(testing::Message() << pixels << " pixels");
    const std::string image = Aleatoire(3 * pixels, static_cast<unsigned>(pixels) + 1);
    std::string plans[3];
    for (std::string& plan : plans) plan.assign(pixels, '\0');
    Desentrelacer(Debut(image), pixels, reinterpret_cast<unsigned char*>(plans[0].data()),
                  reinterpret_cast<unsigned char*>(plans[1].data()), reinterpret_cast<unsigned char*>(plans[2].data()));
    EXPECT_EQ(EntrelacerEntreGardes(Entrelacer, Debut(plans[0]), Debut(plans[1]), Debut(plans[2]), pixels, 0), image);
  }
}

}  // namespace
