#pragma once

#include <cstdint>
#include <string_view>

// The progress report "0\n", "1\n", "2\n", ... is produced in blocks of 10^4 lines.
// Outside the first block, the lines of a block differ only in their last four digits,
// so moving to the next block rewrites just the leading digits that changed.
inline constexpr std::int32_t kLignesParBloc = 10000;

struct Progression {
  std::int32_t suivante = 0;  // next number to print
  std::int32_t bloc = -1;     // block held in `texte`: numbers bloc * kLignesParBloc...
  int largeur = 0;            // digits per number in `texte` (blocks after the first)
  char texte[kLignesParBloc * 11];  // 10 digits and a line feed at most
};

// The lines from `p.suivante` up to `fin` (excluded), or a first part of them: the
// caller repeats until `p.suivante` reaches `fin`. Requires p.suivante < fin.
std::string_view LignesSuivantes(Progression& p, std::int32_t fin);
