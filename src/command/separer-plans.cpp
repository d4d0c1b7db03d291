// separer-plans NAME DIM1 DIM2: splits the interleaved image NAME.pic into its red,
// green and blue planes NAME.r, NAME.v and NAME.b, reporting each stage on standard output.

#include "command/demarrage.hpp"
#include "command/messages.hpp"
#include "command/ouverture.hpp"
#include "planes/separation.hpp"

int main(int argc, char** argv) {
  const Depart depart = Demarrer(argc, argv);
  const NomsFichiers& noms = depart.noms;
  Ecrire(depart.console, LignesDeLaSeparation(noms));
  SeparerPlans(depart.console, OuvrirFichiers(depart.console, noms), depart.NbPixels);
  return Terminer(depart.console);
}
