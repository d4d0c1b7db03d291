#include "progression.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace {

void EcrireChiffres(char* fin, std::int32_t nombre, int chiffres) {
  for (int i = 1; i <= chiffres; ++i, nombre /= 10) fin[-i] = static_cast<char>('0' + nombre % 10);
}

int NombreDeChiffres(std::int32_t nombre) {
  int chiffres = 1;
  for (; nombre >= 10; nombre /= 10) ++chiffres;
  return chiffres;
}

// Byte offset of line `i` in the first block, whose numbers grow from one digit to four.
std::size_t DebutDansPremierBloc(std::int32_t i) {
  std::size_t debut = 0;
  std::int32_t bas = 0;
  std::int32_t haut = 10;
  for (int largeur = 1;; ++largeur, bas = haut, haut *= 10) {
    if (i <= haut) return debut + static_cast<std::size_t>(i - bas) * (largeur + 1);
    debut += static_cast<std::size_t>(haut - bas) * (largeur + 1);
  }
}

std::size_t DebutLigne(const Progression& p, std::int32_t i) {
  if (p.bloc == 0) return DebutDansPremierBloc(i);
  return static_cast<std::size_t>(i) * (p.largeur + 1);
}

void ConstruirePremierBloc(Progression& p) {
  char* ligne = p.texte;
  for (std::int32_t n = 0; n < kLignesParBloc; ++n) {
    int chiffres = NombreDeChiffres(n);
    EcrireChiffres(ligne + chiffres, n, chiffres);
    ligne[chiffres] = '\n';
    ligne += chiffres + 1;
  }
}

void ConstruireBloc(Progression& p, std::int32_t bloc) {
  const std::string tete = std::to_string(bloc);
  p.largeur = static_cast<int>(tete.size()) + 4;
  char* ligne = p.texte;
  for (std::int32_t fin = 0; fin < kLignesParBloc; ++fin, ligne += p.largeur + 1) {
    std::memcpy(ligne, tete.data(), tete.size());
    EcrireChiffres(ligne + p.largeur, fin, 4);
    ligne[p.largeur] = '\n';
  }
}

// Hot path: adds one to the leading digits of every line, copying only the digits the
// carry reached. The caller rebuilds instead when the number of digits grows.
void PasserAuBlocSuivant(Progression& p) {
  const int tete = p.largeur - 4;
  const std::size_t pas = p.largeur + 1;
  const std::size_t taille = pas * kLignesParBloc;
  int chiffre = tete - 1;
  for (; p.texte[chiffre] == '9'; --chiffre) p.texte[chiffre] = '0';
  ++p.texte[chiffre];
  for (; chiffre < tete; ++chiffre) {
    const char valeur = p.texte[chiffre];
    for (std::size_t ligne = pas; ligne < taille; ligne += pas) p.texte[ligne + chiffre] = valeur;
  }
}

void PreparerBloc(Progression& p, std::int32_t bloc) {
  const bool suivantMemeLargeur =
      p.bloc >= 1 && bloc == p.bloc + 1 && NombreDeChiffres(bloc) == NombreDeChiffres(p.bloc);
  if (suivantMemeLargeur)
    PasserAuBlocSuivant(p);
  else if (bloc == 0)
    ConstruirePremierBloc(p);
  else
    ConstruireBloc(p, bloc);
  p.bloc = bloc;
}

}  // namespace

std::string_view LignesSuivantes(Progression& p, std::int32_t fin) {
  const std::int32_t bloc = p.suivante / kLignesParBloc;
  if (bloc != p.bloc) PreparerBloc(p, bloc);
  const std::int64_t premier = std::int64_t{bloc} * kLignesParBloc;
  const auto dernier = static_cast<std::int32_t>(std::min<std::int64_t>(fin, premier + kLignesParBloc));
  const std::size_t debut = DebutLigne(p, static_cast<std::int32_t>(p.suivante - premier));
  const std::size_t finTexte = DebutLigne(p, static_cast<std::int32_t>(dernier - premier));
  p.suivante = dernier;
  return {p.texte + debut, finTexte - debut};
}
