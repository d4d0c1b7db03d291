#include "command/demarrage.hpp"

#include <csignal>
#include <cstdlib>
#include <new>
#include <unistd.h>

#include "planes/descripteur.hpp"

namespace {

char tamponConsole[kTailleConsole];
Console console{STDOUT_FILENO, tamponConsole};

[[noreturn]] void ManquerDeMemoire() {
  Vider(console);
  _exit(1);
}

}  // namespace

Console& Demarrer(int argc) {
  std::signal(SIGXFSZ, SIG_IGN);
  std::set_new_handler(ManquerDeMemoire);
  AgrandirTube(console.fd);
  if (argc != 4) Abandonner(console, "Le nombre de parametres est incorrect\n");
  return console;
}
