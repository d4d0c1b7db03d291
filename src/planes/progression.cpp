#include "planes/progression.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "planes/simd.hpp"

namespace {

constexpr void EcrireChiffres(char* fin, std::int32_t nombre, int chiffres) {
  for (int i = 1; i <= chiffres; ++i, nombre /= 10) fin[-i] = static_cast<char>('0' + nombre % 10);
}

constexpr int NombreDeChiffres(std::int32_t nombre) {
  int chiffres = 1;
  for (; nombre >= 10; nombre /= 10) ++chiffres;
  return chiffres;
}

// Made at compile time: building them at each run cost more than the whole report of a
// small image. The text of the first block, lines 0 to 9999, whose lines grow from one
// digit to four, and the last four digits of each line of a later block.
constexpr std::size_t kTaillePremierBloc = 10 * 2 + 90 * 3 + 900 * 4 + 9000 * 5;
constexpr auto kPremierBloc = [] {
  std::array<char, kTaillePremierBloc> texte{};
  std::size_t i = 0;
  for (std::int32_t n = 0; n < kLignesParBloc; ++n) {
    const int chiffres = NombreDeChiffres(n);
    i += chiffres;
    EcrireChiffres(texte.data() + i, n, chiffres);
    texte[i++] = '\n';
  }
  return texte;
}();
constexpr auto kQuatreChiffres = [] {
  std::array<char, kLignesParBloc * kChiffresDuBloc> chiffres{};
  for (std::int32_t n = 0; n < kLignesParBloc; ++n)
    EcrireChiffres(chiffres.data() + (n + 1) * kChiffresDuBloc, n, kChiffresDuBloc);
  return chiffres;
}();

// Only the room the block's lines take (and the vector Assembler may read past them) is
// written, so that a short report touches no more memory than it needs.
void ConstruireBas(Progression& p, int largeur) {
  const std::size_t longueur = largeur + 1;
  std::memset(p.bas, 0, kLignesParBloc * longueur + kOctetsParVecteur);
  for (std::int32_t n = 0; n < kLignesParBloc; ++n) {
    char* finLigne = p.bas + (n + 1) * longueur - 1;
    std::memcpy(finLigne - kChiffresDuBloc, &kQuatreChiffres[n * kChiffresDuBloc], kChiffresDuBloc);
    *finLigne = '\n';
  }
  p.largeur = largeur;
}

void ConstruireTete(Progression& p, std::int32_t bloc) {
  const int chiffres = p.largeur - kChiffresDuBloc;
  const std::size_t longueur = p.largeur + 1;
  std::memset(p.tete, 0, longueur);
  EcrireChiffres(p.tete + chiffres, bloc, chiffres);
  // Every line is alike: double the filled part until the buffer is full.
  for (std::size_t rempli = longueur; rempli < sizeof p.tete; rempli *= 2)
    std::memcpy(p.tete + rempli, p.tete, std::min(rempli, sizeof p.tete - rempli));
}

// The first block is read from kPremierBloc: `bas` and `tete` are left as they are.
void PreparerBloc(Progression& p, std::int32_t bloc) {
  if (bloc != 0) {
    const int largeur = NombreDeChiffres(bloc) + kChiffresDuBloc;
    if (largeur != p.largeur) ConstruireBas(p, largeur);
    ConstruireTete(p, bloc);
  }
  p.bloc = bloc;
}

// Byte offset of line `i` in the first block.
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
  return p.bloc == 0 ? DebutDansPremierBloc(i) : static_cast<std::size_t>(i) * (p.largeur + 1);
}

// Hot path: bytes [debut, fin) of the block, from the start of a line. `tete` repeats
// with the line length, so each motif, a whole number of lines, reads it from its
// start. A plain loop, which each instruction set's version vectorizes at its width.
VERSIONS_SIMD char* Assembler(const Progression& p, std::size_t debut, std::size_t fin, char* __restrict destination) {
  const std::size_t motif = kLignesDuMotif * (p.largeur + 1);
  const char* __restrict tete = p.tete;
  for (std::size_t i = debut; i < fin; i += motif) {
    const char* __restrict chiffres = p.bas + i;
    char* __restrict ici = destination + (i - debut);
    const std::size_t n = std::min(fin - i, motif);
    for (std::size_t k = 0; k < n; k += kOctetsParVecteur)
      for (std::size_t j = 0; j < kOctetsParVecteur; ++j) ici[k + j] = static_cast<char>(chiffres[k + j] | tete[k + j]);
  }
  return destination + (fin - debut);
}

}  // namespace

char* EcrireLignes(Progression& p, std::int32_t fin, char* destination) {
  const std::int32_t bloc = p.suivante / kLignesParBloc;
  if (bloc != p.bloc) PreparerBloc(p, bloc);
  const std::int64_t premier = std::int64_t{bloc} * kLignesParBloc;
  const auto dernier = static_cast<std::int32_t>(std::min<std::int64_t>(fin, premier + kLignesParBloc));
  const std::size_t debut = DebutLigne(p, static_cast<std::int32_t>(p.suivante - premier));
  const std::size_t finBloc = DebutLigne(p, static_cast<std::int32_t>(dernier - premier));
  p.suivante = dernier;
  if (bloc == 0) {
    std::memcpy(destination, kPremierBloc.data() + debut, finBloc - debut);
    return destination + (finBloc - debut);
  }
  return Assembler(p, debut, finBloc, destination);
}
