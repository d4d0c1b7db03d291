// lot-plans [-r] [-k | -n | -p] [-j N] [-a LISTE] [-t K/N] DIM1 DIM2 [NAME...]: brings
// each image of a batch to complete, converting only those that are not, several at a
// time, and never removing or replacing a file that is not its own.

#include <cerrno>
#include <iostream>

#include "lot/demarrage.hpp"
#include "lot/image.hpp"
#include "lot/erreur.hpp"
#include "lot/options.hpp"
#include "lot/liste.hpp"
#include "lot/ordonnanceur.hpp"

int main(int argc, char** argv) {
  if (!PreparerLeProcessus()) {
    std::cerr << kPrefixe << Erreur("demarrage", errno) << '\n';
    return 2;
  }
  Options options = LireLaLigne(argc, argv);
  if (options.liste) {
    const std::string erreur = LireLaListe(options.liste, SuffixeDEntree(options.reunir), options.noms);
    if (!erreur.empty()) {
      std::cerr << kPrefixe << erreur << '\n';
      return 2;
    }
  }
  const std::vector<std::string> noms = Trancher(SansDoublons(std::move(options.noms)), options.tranche, options.tranches);
  const Consigne consigne = Consigner(options.reunir, options.mode, options.dim1, options.dim2);
  return Mener(consigne, noms, ConversionsPossibles(options.conversions));
}
