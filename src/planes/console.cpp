#include "console.hpp"

#include <cstdlib>
#include <cstring>

#include "descripteur.hpp"

char* Reserver(Console& console, std::size_t taille) {
  if (taille > kTailleConsole - console.rempli) Vider(console);
  return console.tampon + console.rempli;
}

void Ajouter(Console& console, const char* fin) { console.rempli = fin - console.tampon; }

void Ecrire(Console& console, std::string_view texte) {
  if (texte.size() > kTailleConsole) {
    Vider(console);
    if (!console.enErreur && !EcrireTout(console.fd, texte.data(), texte.size())) console.enErreur = true;
    return;
  }
  char* ici = Reserver(console, texte.size());
  std::memcpy(ici, texte.data(), texte.size());
  Ajouter(console, ici + texte.size());
}

bool Vider(Console& console) {
  if (!console.enErreur && !EcrireTout(console.fd, console.tampon, console.rempli)) console.enErreur = true;
  console.rempli = 0;
  return !console.enErreur;
}

void Abandonner(Console& console, std::string_view message) {
  Ecrire(console, message);
  Vider(console);
  std::exit(1);
}
