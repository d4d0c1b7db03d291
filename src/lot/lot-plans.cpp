// lot-plans [-c] [-r] [-k | -n | -p] [-j N] [-a LISTE] [-t K/N] DIM1 DIM2 [NAME...]:
// brings each image of a batch to complete, converting only those that are not, several
// at a time, and never removing or replacing a file that is not its own.

#include <cerrno>
#include <iostream>
#include <new>

#include "lot/demarrage.hpp"
#include "lot/erreur.hpp"
#include "lot/image.hpp"
#include "lot/liste.hpp"
#include "lot/options.hpp"
#include "lot/ordonnanceur.hpp"

int Lancer(int argc, char** argv) {
  if (!PreparerLeProcessus()) {
    std::cerr << kPrefixe << Erreur("demarrage", errno) << '\n';
    return 2;
  }
  const Options options = LireLaLigne(argc, argv);
  Noms noms;
  for (const char* nom : options.noms) noms.Ajouter(nom);
  for (const char* liste : options.listes) {
    const std::string erreur = noms.Lire(liste, SuffixeDEntree(options.reunir));
    if (!erreur.empty()) {
      std::cerr << kPrefixe << erreur << '\n';
      return 2;
    }
  }
  const std::vector<std::size_t> rangs = Trancher(Uniques(noms), options.tranche, options.tranches);
  const Consigne consigne = Consigner(options.reunir, options.mode, options.court, options.dim1, options.dim2);
  return Mener(consigne, noms, rangs, ConversionsPossibles(options.conversions));
}

int main(int argc, char** argv) {
  try {
    return Lancer(argc, argv);
  } catch (const std::bad_alloc&) {
    // Before the batch (its names read), or where no lane can take the image in hand.
    std::cerr << kPrefixe << Erreur("demarrage", ENOMEM) << '\n';
    return 2;
  }
}
