#include "command/demarrage.hpp"

#include <csignal>
#include <new>
#include <unistd.h>

#include "command/dimension.hpp"
#include "command/messages.hpp"
#include "planes/transfert.hpp"

namespace {

char tamponConsole[kTailleConsole];
Console console{STDOUT_FILENO, tamponConsole};

[[noreturn]] void ManquerDeMemoire() {
  Vider(console);
  _exit(1);
}

}  // namespace

Depart Demarrer(int argc, char** argv) {
  // A write past a file-size limit, or to a pipe whose reader has gone, fails and is
  // reported instead of killing the run with its planes half made.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  std::set_new_handler(ManquerDeMemoire);
  if (argc != 4) Abandonner(console, "Le nombre de parametres est incorrect\n");
  // Only for a run that goes on: the pipe was inherited, and widening it spends the
  // user's pipe budget.
  AgrandirTube(console.fd);
  Depart depart{console, ConstruireNoms(argv[1]), CompterPixels(LireDimension(argv[2]), LireDimension(argv[3]))};
  Ecrire(console, LigneDuNom(depart.noms));
  return depart;
}

int Terminer(Console& console) { return Vider(console) ? 0 : 1; }
