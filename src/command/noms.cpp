/*
 * Derives the file names by plain suffixing; an empty name gives ".pic".
 */
#include "command/noms.hpp"

NomsFichiers ConstruireNoms(std::string_view NomFic) {
  const std::string nom{NomFic};
  return {nom, nom + ".pic", nom + ".r", nom + ".v", nom + ".b"};
}
