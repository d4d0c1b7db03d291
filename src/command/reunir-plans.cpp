// reunir-plans NAME DIM1 DIM2: joins the red, green and blue planes NAME.r, NAME.v and
// NAME.b into the interleaved image NAME.pic, reporting each stage on standard output.

#include "command/demarrage.hpp"
#include "command/dimension.hpp"
#include "command/noms.hpp"
#include "command/ouverture.hpp"
#include "planes/reunion.hpp"

int main(int argc, char** argv) {
  Console& console = Demarrer(argc);
  const NomsFichiers noms = ConstruireNoms(argv[1]);
  const std::int32_t Dim1 = LireDimension(argv[2]);
  const std::int32_t Dim2 = LireDimension(argv[3]);
  Ecrire(console, "Le nom generique des fichiers est : " + noms.NomFic + "\n");
  Ecrire(console, "Entree : " + noms.NomResR + " , " + noms.NomResV + " , " + noms.NomResB + "\n");
  Ecrire(console, "Sortie : " + noms.NomFicIn + "\n");
  const FichiersReunion fichiers = OuvrirPlans(console, noms);
  ReunirPlans(console, fichiers, CompterPixels(Dim1, Dim2));
  return Vider(console) ? 0 : 1;
}
