#pragma once

// What the end-to-end tests of both commands share: a fresh directory per test, its
// whole state read back, and the texts and data the runs are checked against.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "execution.hpp"

// Relative path -> content, "<dir>" or "-> target".
struct Etat : std::map<std::string, std::string> {
  using map::map;
};

// Long contents are shown by size and a checksum, to keep failure reports readable.
void PrintTo(const Etat& etat, std::ostream* flux);

inline const std::string kErreurParametres = "Le nombre de parametres est incorrect\n";

std::string Compte(std::int32_t pixels);
// The count, the lines 0 to pixels - 1 and the closing line.
std::string Conversion(std::int32_t pixels);
std::string Existe(const std::string& nom);

std::string Aleatoire(std::size_t taille, unsigned graine = 7);
std::string Motif(std::size_t taille);  // bytes 0, 1, 2, ... 255, 0, ...
std::string Contenu(const std::filesystem::path& chemin);

// The state after a complete split of `pixels` pixels of `entree` under `nom`.
Etat Decoupe(const std::string& nom, const std::string& entree, std::size_t pixels);

// A test in a fresh directory, removed afterwards, running `programme` there.
class Repertoire : public testing::Test {
 protected:
  explicit Repertoire(const char* programme) : programme_(programme) {}
  void SetUp() override;
  void TearDown() override;

  std::string Chemin(const std::string& nom) const { return (repertoire_ / nom).string(); }
  void Creer(const std::string& nom, const std::string& contenu) const;
  // Everything in the directory: files with their content, directories and links by kind.
  Etat Lire() const;

  // A run of the program in this test's directory.
  Lancement Ici(std::vector<std::string> arguments, Lancement lancement = {}) const;
  // Runs it, and checks that nothing went to standard error.
  Resultat Lancer(std::vector<std::string> arguments, Lancement lancement = {}) const;

  const char* programme_;
  std::filesystem::path repertoire_;
};
