#include "lot/options.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

constexpr const char* kUsage = "usage : lot-plans [-r] [-k | -n | -p] [-j N] [-a LISTE] [-t K/N] DIM1 DIM2 [NAME...]\n";

constexpr const char* kAide =
    "Convertit chaque image NAME.pic d'un lot en ses plans NAME.r, NAME.v, NAME.b\n"
    "(separer-plans), le rapport dans NAME.log, ou avec -r chaque trio de plans en\n"
    "NAME.pic (reunir-plans), le rapport dans NAME.rlog. Une image complete n'est\n"
    "pas refaite ; une autre est convertie dans son depot NAME.lot, sans jamais\n"
    "retirer ni remplacer un fichier qui n'est pas du lot.\n"
    "\n"
    "  -r        le sens retour : reunir-plans\n"
    "  -k        garder les resultats dans NAME.lot, sans les mettre en place\n"
    "  -n        ne rien faire ; ecrire les NAME a convertir, chacun suivi d'un octet nul\n"
    "  -p        comme -n, mais faire d'abord le depot de chacun, ou reviendront ses resultats\n"
    "  -j N      N conversions a la fois (par defaut, une par processeur)\n"
    "  -a LISTE  les noms lus dans LISTE (- : l'entree standard), chacun suivi d'un\n"
    "            octet nul, comme find -print0 les ecrit, .pic (-r : .r) retire\n"
    "  -t K/N    seulement la part K (de 0 a N-1) des noms, partages en N parts\n"
    "  --help    cette aide\n"
    "  --version la version\n"
    "\n"
    "Statut : 0 toutes les images completes, 1 une conversion en echec,\n"
    "2 une image qui n'a pu etre traitee sans risque. Voir lot-plans(1).\n";

[[noreturn]] void RefuserLaLigne(const std::string& message) {
  std::cerr << kPrefixe << message << '\n' << kPrefixe << kUsage << std::flush;
  std::exit(2);
}

[[noreturn]] void Imprimer(const std::string& texte) {
  std::cout << texte;
  std::exit(std::cout.flush() ? 0 : 2);
}

// A whole decimal number within [minimum, maximum], or nothing.
bool LireEntier(const char* texte, long minimum, long maximum, int& valeur) {
  char* fin = nullptr;
  errno = 0;
  const long lu = std::strtol(texte, &fin, 10);
  if (errno != 0 || fin == texte || *fin != '\0' || lu < minimum || lu > maximum) return false;
  valeur = static_cast<int>(lu);
  return true;
}

void LireTranche(const char* texte, Options& options) {
  const char* barre = std::strchr(texte, '/');
  if (!barre) RefuserLaLigne(std::string("-t : part invalide : ") + texte + " (K/N attendu)");
  const std::string part(texte, barre);
  if (!LireEntier(barre + 1, 1, 1 << 30, options.tranches) ||
      !LireEntier(part.c_str(), 0, options.tranches - 1, options.tranche))
    RefuserLaLigne(std::string("-t : part invalide : ") + texte + " (K/N attendu, K de 0 a N-1)");
}

}  // namespace

Options LireLaLigne(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) Imprimer(std::string(kUsage) + '\n' + kAide);
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) Imprimer("lot-plans (separer-plans) " SEPARER_PLANS_VERSION "\n");
  Options options;
  int modes = 0;
  opterr = 0;
  int option;
  // '+': options stop at the first operand; a negative first dimension follows "--".
  while ((option = getopt(argc, argv, "+:rknpj:a:t:")) != -1) {
    switch (option) {
      case 'r': options.reunir = true; break;
      case 'k': options.mode = Mode::Garder; ++modes; break;
      case 'n': options.mode = Mode::Lister; ++modes; break;
      case 'p': options.mode = Mode::Preparer; ++modes; break;
      case 'j':
        if (!LireEntier(optarg, 1, 4096, options.conversions))
          RefuserLaLigne(std::string("-j : nombre de conversions invalide : ") + optarg);
        break;
      case 'a': options.liste = optarg; break;
      case 't': LireTranche(optarg, options); break;
      case ':': RefuserLaLigne(std::string("l'option -") + static_cast<char>(optopt) + " demande une valeur");
      default:
        RefuserLaLigne(optopt ? std::string("option inconnue : -") + static_cast<char>(optopt)
                      : std::string("option inconnue : ") + argv[optind - 1]);
    }
  }
  if (modes > 1) RefuserLaLigne("-k, -n et -p s'excluent");
  if (argc - optind < 2) RefuserLaLigne(argc - optind == 0 ? "il manque DIM1 et DIM2" : "il manque DIM2");
  options.dim1 = argv[optind];
  options.dim2 = argv[optind + 1];
  for (int i = optind + 2; i < argc; ++i) options.noms.emplace_back(argv[i]);
  if (options.noms.empty() && !options.liste) RefuserLaLigne("aucun nom d'image");
  return options;
}
