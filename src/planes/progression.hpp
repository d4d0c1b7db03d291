#pragma once

#include <cstddef>
#include <cstdint>

// The progress report "0\n", "1\n", "2\n", ... is produced a block of 10^4 lines at a
// time. The first block, 0 to 9999, is copied from its text made at compile time. Past
// it, every line of a block is the block's leading digits, then the line's own last
// four digits and a line feed. Both parts are kept ready as layers that are OR-ed
// together, one wide vector at a time: `bas` holds the last digits and line feeds, with
// zero bytes where the leading digits go, and changes only when the numbers grow a
// digit; `tete` holds the leading digits alone, repeated line after line, and is
// rewritten once per block.
inline constexpr int kChiffresDuBloc = 4;
inline constexpr std::int32_t kLignesParBloc = 10000;
inline constexpr std::size_t kLongueurMaxLigne = 11;  // 10 digits and a line feed
inline constexpr std::size_t kTailleMaxBloc = kLignesParBloc * kLongueurMaxLigne;
inline constexpr std::size_t kOctetsParVecteur = 64;
// A motif of 64 lines is a whole number of vectors, whatever the line length.
inline constexpr std::size_t kLignesDuMotif = kOctetsParVecteur;
// What EcrireLignes needs at its destination: the last vector may overrun the text.
inline constexpr std::size_t kPlaceRequise = kTailleMaxBloc + kOctetsParVecteur;

struct Progression {
  std::int32_t suivante = 0;  // next number to print
  std::int32_t bloc = -1;     // block whose leading digits are in `tete`
  int largeur = 0;            // digits per number in `bas`, 0 until it is first built
  char bas[kTailleMaxBloc + kOctetsParVecteur];
  char tete[kLignesDuMotif * kLongueurMaxLigne + kOctetsParVecteur];  // a motif and a vector
};

// Writes to `destination`, which has room for kPlaceRequise bytes, the lines from
// p.suivante up to `fin` (excluded) or to the end of p.suivante's block, whichever
// comes first, and returns the end of these lines; bytes after it are scratch.
// Requires p.suivante < fin.
char* EcrireLignes(Progression& p, std::int32_t fin, char* destination);
