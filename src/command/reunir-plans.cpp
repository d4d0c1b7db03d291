// reunir-plans NAME DIM1 DIM2: joins the red, green and blue planes NAME.r, NAME.v and
// NAME.b into the interleaved image NAME.pic, reporting each stage on standard output.

#include "command/demarrage.hpp"
#include "command/messages.hpp"
#include "command/ouverture.hpp"
#include "planes/reunion.hpp"

int main(int argc, char** argv) {
  const Depart depart = Demarrer(argc, argv);
  const NomsFichiers& noms = depart.noms;
  Ecrire(depart.console, LignesDeLaReunion(noms));
  ReunirPlans(depart.console, OuvrirFichiersReunion(depart.console, noms), depart.NbPixels);
  return Terminer(depart.console);
}
