// Floor probe for the benchmark: a run of NAME DIM1 DIM2 that does only what the program
// must do, with no progress formatting. It reads NAME.pic in the program's chunks,
// splits each with the program's own split, appends the three planes to NAME.r, NAME.v
// and NAME.b (created, so absent before), and writes to standard output as many bytes as
// the program's report holds, filled by memset, in writes of the console's size, flushed
// before each read as the program does. A pipe on standard output is widened as the
// program widens it.
// Usage: plancher NAME DIM1 DIM2 (dimensions as plain positive numbers)

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console.hpp"
#include "descripteur.hpp"
#include "desentrelacement.hpp"
#include "separation.hpp"

namespace {

unsigned char entree[3 * kPixelsParTranche];
unsigned char plans[3][kPixelsParTranche];
char texte[kTailleConsole];
std::size_t enAttente = 0;

[[noreturn]] void Echouer() { _exit(1); }

// `taille` bytes of text, made at memset speed.
void Envoyer(std::size_t taille) {
  std::memset(texte, '7', taille);
  if (!EcrireTout(STDOUT_FILENO, texte, taille)) Echouer();
}

void Vider() {
  Envoyer(enAttente);
  enAttente = 0;
}

void Imprimer(std::size_t octets) {
  for (enAttente += octets; enAttente >= kTailleConsole; enAttente -= kTailleConsole) Envoyer(kTailleConsole);
}

// Bytes of the lines "premier\n" to "(dernier - 1)\n".
std::size_t Lignes(std::uint64_t premier, std::uint64_t dernier) {
  std::size_t octets = 0;
  std::uint64_t bas = 0, haut = 10;
  for (std::size_t chiffres = 1; bas < dernier; ++chiffres, bas = haut, haut *= 10) {
    const std::uint64_t de = std::max(premier, bas), a = std::min(dernier, haut);
    if (de < a) octets += (a - de) * (chiffres + 1);
  }
  return octets;
}

int Creer(const std::string& nom) {
  const int fd = open(nom.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) Echouer();
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) Echouer();
  const std::string nom = argv[1];
  const std::size_t pixels = std::strtoull(argv[2], nullptr, 10) * std::strtoull(argv[3], nullptr, 10);
  AgrandirTube(Console{STDOUT_FILENO, texte});

  Imprimer(5 * nom.size() + std::strlen("Le nom generique des fichiers est : \nEntree : .pic\nSortie : .r , .v , .b\n"));
  Vider();
  const int fic = open((nom + ".pic").c_str(), O_RDONLY | O_CLOEXEC);
  if (fic < 0) Echouer();
  const int resultats[] = {Creer(nom + ".r"), Creer(nom + ".v"), Creer(nom + ".b")};
  Imprimer(std::strlen("Nombre de pixels a convertir  \n") + std::to_string(pixels).size());

  for (std::size_t convertis = 0; convertis < pixels;) {
    const std::size_t demandes = std::min<std::size_t>(kPixelsParTranche, pixels - convertis);
    Vider();
    std::size_t lus = 0;
    while (lus < 3 * demandes) {
      const Lecture lecture = LireUneFois(fic, entree + lus, 3 * demandes - lus);
      if (lecture.erreur || lecture.octets == 0) Echouer();
      lus += lecture.octets;
    }
    Imprimer(Lignes(convertis, convertis + demandes));
    Desentrelacer(entree, demandes, plans[0], plans[1], plans[2]);
    for (int plan = 0; plan < 3; ++plan)
      if (!EcrireTout(resultats[plan], plans[plan], demandes)) Echouer();
    convertis += demandes;
  }
  for (int fd : {fic, resultats[0], resultats[1], resultats[2]})
    if (close(fd) != 0) Echouer();
  Imprimer(std::strlen("Fin de la conversion\n"));
  Vider();
  return 0;
}
