#include "repertoire.hpp"

#include <fstream>
#include <random>
#include <stdlib.h>

#include "reference.hpp"

namespace fs = std::filesystem;

void PrintTo(const Etat& etat, std::ostream* flux) {
  for (const auto& [nom, contenu] : etat) {
    *flux << "\n  " << nom << ": ";
    if (contenu.size() <= 32) {
      *flux << testing::PrintToString(contenu);
      continue;
    }
    std::uint32_t somme = 2166136261u;
    for (unsigned char octet : contenu) somme = (somme ^ octet) * 16777619u;
    *flux << contenu.size() << " bytes, FNV-1a " << std::hex << somme << std::dec;
  }
}

std::string Compte(std::int32_t pixels) { return "Nombre de pixels a convertir " + std::to_string(pixels) + " \n"; }

std::string Conversion(std::int32_t pixels) {
  return Compte(pixels) + LignesReference(0, pixels) + "Fin de la conversion\n";
}

std::string Existe(const std::string& nom) { return "Le fichier " + nom + " existe deja \n"; }

std::string Aleatoire(std::size_t taille, unsigned graine) {
  std::mt19937 generateur(graine);
  std::string octets(taille, '\0');
  for (char& octet : octets) octet = static_cast<char>(generateur());
  return octets;
}

std::string Motif(std::size_t taille) {
  std::string octets;
  for (std::size_t i = 0; i < taille; ++i) octets += static_cast<char>(i);
  return octets;
}

std::string Contenu(const fs::path& chemin) {
  std::ifstream fichier(chemin, std::ios::binary);
  return {std::istreambuf_iterator<char>(fichier), {}};
}

Etat Decoupe(const std::string& nom, const std::string& entree, std::size_t pixels) {
  const std::string lu = entree.substr(0, 3 * pixels);
  return {{nom + ".pic", entree},
          {nom + ".r", PlanReference(lu, 0)},
          {nom + ".v", PlanReference(lu, 1)},
          {nom + ".b", PlanReference(lu, 2)}};
}

void Repertoire::SetUp() {
  std::string modele = (fs::temp_directory_path() / "separer-plans-XXXXXX").string();
  ASSERT_NE(mkdtemp(modele.data()), nullptr);
  repertoire_ = modele;
  fs::permissions(repertoire_, fs::perms(0755));
}

void Repertoire::TearDown() {
  std::error_code ignoree;
  for (const auto& entree : fs::recursive_directory_iterator(repertoire_, ignoree))
    if (!entree.is_symlink()) fs::permissions(entree.path(), fs::perms(0755), ignoree);
  fs::remove_all(repertoire_, ignoree);
}

void Repertoire::Creer(const std::string& nom, const std::string& contenu) const {
  std::ofstream(Chemin(nom), std::ios::binary) << contenu;
}

Etat Repertoire::Lire() const {
  Etat etat;
  for (const auto& entree : fs::recursive_directory_iterator(repertoire_)) {
    const std::string nom = entree.path().lexically_relative(repertoire_).string();
    if (entree.is_symlink())
      etat[nom] = "-> " + fs::read_symlink(entree.path()).string();
    else if (entree.is_directory())
      etat[nom] = "<dir>";
    else if (entree.is_regular_file())
      etat[nom] = Contenu(entree.path());
  }
  return etat;
}

Lancement Repertoire::Ici(std::vector<std::string> arguments, Lancement lancement) const {
  lancement.programme = programme_;
  lancement.arguments = std::move(arguments);
  lancement.repertoire = repertoire_.string();
  return lancement;
}

Resultat Repertoire::Lancer(std::vector<std::string> arguments, Lancement lancement) const {
  Resultat resultat = ::Lancer(Ici(std::move(arguments), std::move(lancement)));
  EXPECT_EQ(resultat.erreurs, "") << "nothing goes to standard error";
  return resultat;
}
