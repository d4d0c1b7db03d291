// lot-plans [-r] [-k | -n | -p] DIM1 DIM2 NAME...: brings each image of a batch to complete,
// redoing only those whose last run did not complete, and never removing or replacing a
// file that is not its own.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "command/dimension.hpp"
#include "lot/travail.hpp"

namespace {

constexpr const char* kUsage = "usage : lot-plans [-r] [-k | -n | -p] DIM1 DIM2 NAME...\n";

constexpr const char* kAide =
    "Convertit chaque image NAME.pic d'un lot en ses plans NAME.r, NAME.v, NAME.b\n"
    "(separer-plans), ou avec -r chaque trio de plans en NAME.pic (reunir-plans),\n"
    "le rapport de chaque conversion dans NAME.log. Une image complete n'est pas\n"
    "refaite ; une image en echec est refaite depuis son depot NAME.lot, sans\n"
    "jamais retirer ni remplacer un fichier qui n'est pas du lot.\n"
    "\n"
    "  -r      le sens retour : reunir-plans\n"
    "  -k      garder les resultats dans NAME.lot, sans les mettre en place\n"
    "  -n      ne rien faire ; ecrire les NAME encore a convertir, chacun suivi d'un octet nul\n"
    "  -p      comme -n, mais faire d'abord le depot de chacun, ou reviendront ses resultats\n"
    "  --help  cette aide\n"
    "\n"
    "Statut : 0 toutes les images completes, 1 une conversion en echec,\n"
    "2 une image qui n'a pu etre traitee sans risque. Voir lot-plans(1).\n";

struct Options {
  bool reunir = false;
  bool garder = false;
  bool lister = false;
  bool preparer = false;
  int premier = 0;  // the index of DIM1
};

[[noreturn]] void Usage() {
  std::cerr << "lot-plans: " << kUsage;
  std::exit(2);
}

Options LireOptions(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::cout << kUsage << '\n' << kAide;
    std::exit(std::cout.flush() ? 0 : 2);
  }
  Options options;
  int option;
  // '+': options stop at the first operand; a negative first dimension follows "--".
  while ((option = getopt(argc, argv, "+rknp")) != -1) {
    switch (option) {
      case 'r': options.reunir = true; break;
      case 'k': options.garder = true; break;
      case 'n': options.lister = true; break;
      case 'p': options.preparer = true; break;
      default: Usage();
    }
  }
  if (options.garder + options.lister + options.preparer > 1 || argc - optind < 3) Usage();
  options.premier = optind;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  opterr = 0;
  const Options options = LireOptions(argc, argv);
  const char* dim1 = argv[options.premier];
  const char* dim2 = argv[options.premier + 1];
  const std::int32_t NbPixels = CompterPixels(LireDimension(dim1), LireDimension(dim2));
  const Consigne consigne{options.reunir, options.garder, options.preparer, dim1, dim2, NbPixels > 0 ? NbPixels : 0};

  if (options.lister) {
    for (int i = options.premier + 2; i < argc; ++i)
      if (AConvertir(consigne, argv[i])) std::cout << argv[i] << '\0';
    return std::cout.flush() ? 0 : 2;
  }
  int statut = 0;
  std::vector<std::pair<std::string, std::string>> echecs;
  for (int i = options.premier + 2; i < argc; ++i) {
    const Bilan bilan = Traiter(consigne, argv[i]);
    if (bilan.pret) std::cout << argv[i] << '\0';
    if (bilan.issue == Issue::Complete) continue;
    statut = std::max(statut, bilan.issue == Issue::Echouee ? 1 : 2);
    echecs.emplace_back(argv[i], bilan.raison);
  }
  for (const auto& [nom, raison] : echecs) std::cerr << "lot-plans: echec de " << nom << " : " << raison << '\n';
  return std::cout.flush() ? statut : 2;
}
