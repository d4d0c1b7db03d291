// Floor probe for the benchmark: linked in place of the progress lines, it makes the
// program a run that does only what its rules require. Every other piece is the
// program's own: the same reads, conversion, file writes and console, so the report
// leaves in the same writes at the same moments; only its bytes are made by memset
// instead of being formatted as numbers.

#include <algorithm>
#include <cstring>

#include "planes/progression.hpp"

namespace {

// Bytes of the lines "premier\n" to "(dernier - 1)\n".
std::size_t OctetsDesLignes(std::int64_t premier, std::int64_t dernier) {
  std::size_t octets = 0;
  std::int64_t bas = 0, haut = 10;
  for (std::size_t chiffres = 1; bas < dernier; ++chiffres, bas = haut, haut *= 10) {
    const std::int64_t de = std::max(premier, bas), a = std::min(dernier, haut);
    if (de < a) octets += static_cast<std::size_t>(a - de) * (chiffres + 1);
  }
  return octets;
}

}  // namespace

// As the real one: up to `fin` or the end of the block, whichever comes first.
char* EcrireLignes(Progression& p, std::int32_t fin, char* destination) {
  const std::int64_t finBloc = (std::int64_t{p.suivante} / kLignesParBloc + 1) * kLignesParBloc;
  const auto dernier = static_cast<std::int32_t>(std::min<std::int64_t>(fin, finBloc));
  const std::size_t octets = OctetsDesLignes(p.suivante, dernier);
  std::memset(destination, '7', octets);
  p.suivante = dernier;
  return destination + octets;
}
