#include "console.hpp"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>

#include "descripteur.hpp"

namespace {

void EcrireDirectement(Console& console, const char* texte, std::size_t taille) {
  if (!console.enErreur && !EcrireTout(console.fd, texte, taille)) console.enErreur = true;
}

}  // namespace

void AgrandirTube(const Console& console) {
#ifdef F_SETPIPE_SZ
  constexpr int kTailleTube = 1 << 20;
  const int taille = fcntl(console.fd, F_GETPIPE_SZ);
  if (taille > 0 && taille < kTailleTube) fcntl(console.fd, F_SETPIPE_SZ, kTailleTube);
#endif
}

char* Reserver(Console& console, std::size_t taille) {
  if (taille > kTailleConsole - console.rempli) Vider(console);
  return console.tampon + console.rempli;
}

void Ajouter(Console& console, const char* fin) { console.rempli = fin - console.tampon; }

void Ecrire(Console& console, std::string_view texte) {
  if (texte.size() > kTailleConsole) {
    Vider(console);
    EcrireDirectement(console, texte.data(), texte.size());
    return;
  }
  char* ici = Reserver(console, texte.size());
  std::memcpy(ici, texte.data(), texte.size());
  Ajouter(console, ici + texte.size());
}

bool Vider(Console& console) {
  EcrireDirectement(console, console.tampon, console.rempli);
  console.rempli = 0;
  return !console.enErreur;
}

void Abandonner(Console& console, std::string_view message) {
  Ecrire(console, message);
  Vider(console);
  std::exit(1);
}
