// End-to-end runs of reunir-plans, each in a fresh directory: standard output byte for
// byte, the exit status, and every file left behind.

#include <gtest/gtest.h>

#include "lanceur.hpp"
#include "reference.hpp"
#include "repertoire.hpp"

namespace {

std::string Entete(const std::string& nom) {
  return "Le nom generique des fichiers est : " + nom + "\nEntree : " + nom + ".r , " + nom + ".v , " + nom +
         ".b\nSortie : " + nom + ".pic\n";
}

class Reunion : public Repertoire {
 protected:
  Reunion() : Repertoire(kReunirPlans) {}
};

TEST_F(Reunion, JoinsThePlanesBack) {
  Creer("img.r", "ADG");
  Creer("img.v", "BEH");
  Creer("img.b", "CFI");
  const Resultat r = Lancer({"img", "1", "3"});
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, Entete("img") + Conversion(3));
  EXPECT_EQ(Lire(), (Etat{{"img.r", "ADG"}, {"img.v", "BEH"}, {"img.b", "CFI"}, {"img.pic", "ABCDEFGHI"}}));
}

}  // namespace
