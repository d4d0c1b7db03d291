#include "command/messages.hpp"

#include <string_view>

namespace {

// Appends the names in turn to one string: the batch runner builds these lines for every
// image it looks at.
template <typename... Textes>
std::string Joindre(const Textes&... textes) {
  std::string ligne;
  ligne.reserve((std::string_view(textes).size() + ...));
  (ligne.append(textes), ...);
  return ligne;
}

}  // namespace

std::string LectureImpossible(const std::string& nom) { return "Impossible d'ouvrir " + nom + " en lecture "; }

std::string ExisteDeja(const std::string& nom) { return "Le fichier " + nom + " existe deja "; }

std::string LigneDuNom(const NomsFichiers& noms) { return Joindre("Le nom generique des fichiers est : ", noms.NomFic, "\n"); }

std::string LignesDeLaSeparation(const NomsFichiers& noms) {
  return Joindre("Entree : ", noms.NomFicIn, "\nSortie : ", noms.NomResR, " , ", noms.NomResV, " , ", noms.NomResB, "\n");
}

std::string LignesDeLaReunion(const NomsFichiers& noms) {
  return Joindre("Entree : ", noms.NomResR, " , ", noms.NomResV, " , ", noms.NomResB, "\nSortie : ", noms.NomFicIn, "\n");
}
