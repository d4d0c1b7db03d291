// Benchmark probe: linked in place of the progress lines (as plancher.cpp is), it makes
// the same report with the plain loop anyone would write first, each number's digits
// written one by one, so that the program's block tables and OR-ed layers can be
// weighed against it.

#include <algorithm>

#include "planes/progression.hpp"

// As the real one: up to `fin` or the end of the block, whichever comes first.
char* EcrireLignes(Progression& p, std::int32_t fin, char* destination) {
  const std::int64_t finBloc = (std::int64_t{p.suivante} / kLignesParBloc + 1) * kLignesParBloc;
  const auto dernier = static_cast<std::int32_t>(std::min<std::int64_t>(fin, finBloc));
  for (std::int32_t n = p.suivante; n < dernier; ++n) {
    char chiffres[10];
    int compte = 0;
    std::int32_t reste = n;
    do {
      chiffres[compte++] = static_cast<char>('0' + reste % 10);
      reste /= 10;
    } while (reste > 0);
    while (compte > 0) *destination++ = chiffres[--compte];
    *destination++ = '\n';
  }
  p.suivante = dernier;
  return destination;
}
