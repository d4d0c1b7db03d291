// separer-plans NAME DIM1 DIM2: splits the interleaved image NAME.pic into its red,
// green and blue planes NAME.r, NAME.v and NAME.b, reporting each stage on standard output.

#include <csignal>
#include <new>
#include <fcntl.h>
#include <unistd.h>

#include "console.hpp"
#include "dimension.hpp"
#include "noms.hpp"
#include "ouverture.hpp"
#include "separation.hpp"

namespace {

// A closed standard descriptor would be handed to the next file opened, and a plane
// could then receive the console's text. Park such slots on /dev/null, read-only, so
// that writes to a closed standard output still fail and are reported by the status.
void OccuperDescripteursStandard() {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDONLY) != fd) _exit(1);
}

char tamponConsole[kTailleConsole];
Console console{STDOUT_FILENO, tamponConsole};

// Out of memory, the run fails like any other: what was printed is shown, nothing goes
// to standard error, and the status is 1 rather than an abort.
[[noreturn]] void ManquerDeMemoire() {
  Vider(console);
  _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  OccuperDescripteursStandard();
  // Over a file-size limit a write must fail and be reported, not kill the run.
  std::signal(SIGXFSZ, SIG_IGN);
  std::set_new_handler(ManquerDeMemoire);
  AgrandirTube(console);
  if (argc != 4) Abandonner(console, "Le nombre de parametres est incorrect\n");
  const NomsFichiers noms = ConstruireNoms(argv[1]);
  const std::int32_t Dim1 = LireDimension(argv[2]);
  const std::int32_t Dim2 = LireDimension(argv[3]);
  Ecrire(console, "Le nom generique des fichiers est : " + noms.NomFic + "\n");
  Ecrire(console, "Entree : " + noms.NomFicIn + "\n");
  Ecrire(console, "Sortie : " + noms.NomResR + " , " + noms.NomResV + " , " + noms.NomResB + "\n");
  const Fichiers fichiers = OuvrirFichiers(console, noms);
  SeparerPlans(console, fichiers, CompterPixels(Dim1, Dim2));
  return Vider(console) ? 0 : 1;
}
