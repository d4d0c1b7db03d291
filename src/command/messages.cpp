#include "command/messages.hpp"

namespace {

std::string ListeDesPlans(const NomsFichiers& noms) { return noms.NomResR + " , " + noms.NomResV + " , " + noms.NomResB; }

}  // namespace

std::string LectureImpossible(const std::string& nom) { return "Impossible d'ouvrir " + nom + " en lecture "; }

std::string ExisteDeja(const std::string& nom) { return "Le fichier " + nom + " existe deja "; }

std::string LigneDuNom(const NomsFichiers& noms) { return "Le nom generique des fichiers est : " + noms.NomFic + "\n"; }

std::string LignesDeLaSeparation(const NomsFichiers& noms) {
  return "Entree : " + noms.NomFicIn + "\nSortie : " + ListeDesPlans(noms) + "\n";
}

std::string LignesDeLaReunion(const NomsFichiers& noms) {
  return "Entree : " + ListeDesPlans(noms) + "\nSortie : " + noms.NomFicIn + "\n";
}
