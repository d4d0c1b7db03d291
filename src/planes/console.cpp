/*
 * Gathers printed text in the console's buffer and sends it out when room runs short or a flush is
 * asked for. Both paths go through one helper that does nothing once enErreur is set, so after a
 * failed write callers carry on while their text is dropped.
 */
#include "planes/console.hpp"

#include <cstdlib>
#include <cstring>

#include "planes/transfert.hpp"

namespace {

void EcrireDirectement(Console& console, const char* texte, std::size_t taille) {
  if (!console.enErreur && !EcrireTout(console.fd, texte, taille)) console.enErreur = true;
}

}  // namespace

void Ajouter(Console& console, const char* fin) { console.rempli = fin - console.tampon; }

void Ecrire(Console& console, std::string_view texte) {
  if (texte.size() > kTailleConsole - console.rempli) Vider(console);
  // Text too long for the buffer has already made the test above flush it, so this direct write
  // keeps the printing order.
  if (texte.size() > kTailleConsole) {
    EcrireDirectement(console, texte.data(), texte.size());
    return;
  }
  std::memcpy(console.tampon + console.rempli, texte.data(), texte.size());
  console.rempli += texte.size();
}

bool Vider(Console& console) {
  EcrireDirectement(console, console.tampon, console.rempli);
  console.rempli = 0;
  return !console.enErreur;
}

void Echouer(Console& console) {
  Vider(console);
  std::exit(1);
}

void Abandonner(Console& console, std::string_view message) {
  Ecrire(console, message);
  Echouer(console);
}
