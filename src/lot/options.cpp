/*
 * Turns the command line into an Options, or ends the process: status 0 after help or version
 * text, 2 after a mistake. LireLaLigne goes through the options first, checking each value as it
 * comes, then takes the operands as two dimensions and the names. The functions that refuse or
 * print do not return, so the code after a refusal can count on a valid value. The Options point
 * into argv, which must outlive them, and the files given with -a are only noted here, not opened.
 */
#include "lot/options.hpp"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

#include "lot/erreur.hpp"
#include "lot/sortie.hpp"

namespace {

constexpr const char* kUsage = "usage : lot-plans [-c] [-r] [-k | -n | -p] [-j N] [-a LISTE] [-t K/N] DIM1 DIM2 [NAME...]\n";

constexpr const char* kTexteDAide =
    "Convertit chaque image NAME.pic d'un lot en ses plans NAME.r, NAME.v, NAME.b\n"
    "(separer-plans), le rapport dans NAME.log, ou avec -r chaque trio de plans en\n"
    "NAME.pic (reunir-plans), le rapport dans NAME.rlog. Une image complete n'est\n"
    "pas refaite ; une autre est convertie dans son depot NAME.lot, sans jamais\n"
    "retirer ni remplacer un fichier qui n'est pas du lot.\n"
    "\n"
    "  -r        le sens retour : reunir-plans\n"
    "  -c        des rapports courts : d'une conversion complete, garder ses lignes\n"
    "            d'en-tete et de fin, pas une ligne par pixel\n"
    "  -k        garder les resultats dans NAME.lot, sans les mettre en place\n"
    "  -n        ne rien faire ; ecrire les NAME a convertir, chacun suivi d'un octet nul\n"
    "  -p        comme -n, mais faire d'abord le depot de chacun, ou reviendront ses resultats\n"
    "  -j N      N conversions a la fois (par defaut, une par processeur)\n"
    "  -a LISTE  aussi les noms lus dans LISTE (- : l'entree standard), chacun suivi d'un\n"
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

// The status is 0 only once Vider reports success, so help that could not be written does not pass
// for help given.
[[noreturn]] void Imprimer(const std::string& texte, const char* quoi) {
  Sortie sortie;
  sortie.Ecrire(texte);
  if (sortie.Vider()) std::exit(0);
  std::cerr << kPrefixe << Erreur(quoi, errno) << '\n';
  std::exit(2);
}

// A whole decimal number within [minimum, maximum], or nothing.
bool LireEntier(const char* texte, long minimum, long maximum, int& valeur) {
  char* fin = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old error would refuse a
  // good number.
  errno = 0;
  const long lu = std::strtol(texte, &fin, 10);
  // An empty text leaves fin at its start, and "4x" leaves it on the x: both are refused. Leading
  // blanks and a plus sign are accepted, as strtol does. The bounds given must fit an int for the
  // cast below, and valeur is left alone on a refusal.
  if (errno != 0 || fin == texte || *fin != '\0' || lu < minimum || lu > maximum) return false;
  valeur = static_cast<int>(lu);
  return true;
}

// The most parts a list is shared into: ranks fit an int whatever the machine.
constexpr long kTranchesMax = 1L << 30;

void LireTranche(const char* texte, Options& options) {
  const std::string invalide = std::string("-t : part invalide : ") + texte;
  const char* barre = std::strchr(texte, '/');
  if (!barre) RefuserLaLigne(invalide + " (K/N attendu)");
  const std::string part(texte, barre);
  // N is read before K, whose upper bound depends on it: "2/5" sets tranches to 5, then accepts 2
  // within 0 to 4, while "5/5" is refused. "1/2/3" is cut at its first slash and fails here, "2/3"
  // being no whole number.
  if (!LireEntier(barre + 1, 1, kTranchesMax, options.tranches))
    RefuserLaLigne(invalide + " (K/N attendu, N de 1 a " + std::to_string(kTranchesMax) + ")");
  if (!LireEntier(part.c_str(), 0, options.tranches - 1, options.tranche))
    RefuserLaLigne(invalide + " (K/N attendu, K de 0 a N-1)");
}

// An option with a value given again: the same value is taken once, another refused.
template <typename Valeur>
void UneFois(std::optional<std::pair<Valeur, std::string>>& deja, const Valeur& valeur, const char* texte, char option) {
  // Values are compared, not their spelling: -j 4 and -j 04 agree. The first text is kept to be
  // quoted beside the one that contradicts it.
  if (deja && deja->first != valeur)
    RefuserLaLigne(std::string("-") + option + " donne deux fois : " + deja->second + " puis " + texte);
  if (!deja) deja.emplace(valeur, texte);
}

// These values lie below the option letters, so the switch cannot confuse them. Less one, each is
// also its option's index in kLongues: the two orders must match.
enum : int { kAide = 1, kVersion };
constexpr option kLongues[] = {{"help", no_argument, nullptr, kAide}, {"version", no_argument, nullptr, kVersion}, {}};

}  // namespace

Options LireLaLigne(int argc, char** argv) {
  Options options;
  std::optional<Mode> mode;
  std::optional<std::pair<int, std::string>> j;
  std::optional<std::pair<std::pair<int, int>, std::string>> t;
  // getopt_long prints nothing itself, the messages being worded below. The ':' after the '+'
  // makes a missing value come back as ':', apart from an unknown option.
  opterr = 0;
  int lue;
  // '+': options stop at the first operand; a negative first dimension follows "--".
  while ((lue = getopt_long(argc, argv, "+:crknpj:a:t:", kLongues, nullptr)) != -1) {
    switch (lue) {
      // No break is needed here or in the next case: Imprimer ends the process.
      case kAide: Imprimer(std::string(kUsage) + '\n' + kTexteDAide, "ecriture de l'aide");
      case kVersion: Imprimer("lot-plans (separer-plans) " SEPARER_PLANS_VERSION "\n", "ecriture de la version");
      case 'c': options.court = true; break;
      case 'r': options.reunir = true; break;
      case 'k':
      case 'n':
      case 'p': {
        const Mode voulu = lue == 'k' ? Mode::Garder : lue == 'n' ? Mode::Lister : Mode::Preparer;
        // The same letter twice is accepted, as in -n -n; -n then -k is refused, whatever the
        // order.
        if (mode && *mode != voulu) RefuserLaLigne("-k, -n et -p s'excluent");
        mode = voulu;
        break;
      }
      case 'j':
        if (!LireEntier(optarg, 1, 4096, options.conversions))
          RefuserLaLigne(std::string("-j : nombre de conversions invalide : ") + optarg);
        UneFois(j, options.conversions, optarg, 'j');
        break;
      case 'a': options.listes.push_back(optarg); break;
      case 't':
        LireTranche(optarg, options);
        UneFois(t, std::make_pair(options.tranche, options.tranches), optarg, 't');
        break;
      case ':': RefuserLaLigne(std::string("l'option -") + static_cast<char>(optopt) + " demande une valeur");
      default:
        // A long option given a value it does not take, as in --help=x, leaves its own number in
        // optopt.
        if (optopt == kAide || optopt == kVersion)
          RefuserLaLigne(std::string("l'option --") + kLongues[optopt - 1].name + " ne prend pas de valeur : " + argv[optind - 1]);
        // optopt is 0 for an unknown long option, which has no letter to show: the word itself,
        // just passed by optind, is quoted instead.
        RefuserLaLigne(optopt ? std::string("option inconnue : -") + static_cast<char>(optopt)
                              : std::string("option inconnue : ") + argv[optind - 1]);
    }
  }
  options.mode = mode.value_or(Mode::Convertir);
  if (argc - optind < 2) RefuserLaLigne(argc - optind == 0 ? "il manque DIM1 et DIM2" : "il manque DIM2");
  options.dim1 = argv[optind];
  options.dim2 = argv[optind + 1];
  for (int i = optind + 2; i < argc; ++i) options.noms.push_back(argv[i]);
  // A list given with -a is enough, even if it later proves to hold no name.
  if (options.noms.empty() && options.listes.empty()) RefuserLaLigne("aucun nom d'image");
  return options;
}
