#include "console.hpp"

#include <cstdlib>
#include <cstring>

#include "descripteur.hpp"

namespace {

void EcrireDirectement(Console& console, std::string_view texte) {
  if (!console.enErreur && !EcrireTout(console.fd, texte.data(), texte.size()))
    console.enErreur = true;
}

}  // namespace

void Ecrire(Console& console, std::string_view texte) {
  if (texte.size() > sizeof console.tampon - console.rempli) {
    Vider(console);
    if (texte.size() >= sizeof console.tampon) {
      EcrireDirectement(console, texte);
      return;
    }
  }
  std::memcpy(console.tampon + console.rempli, texte.data(), texte.size());
  console.rempli += texte.size();
}

bool Vider(Console& console) {
  EcrireDirectement(console, {console.tampon, console.rempli});
  console.rempli = 0;
  return !console.enErreur;
}

void Abandonner(Console& console, std::string_view message) {
  Ecrire(console, message);
  Vider(console);
  std::exit(1);
}
