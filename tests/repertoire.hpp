#pragma once

// What the end-to-end tests of both commands share: a fresh directory per test, its
// whole state read back, and the texts and data the runs are checked against.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "aleatoire.hpp"
#include "execution.hpp"

// Relative path -> content, "<dir>" or "-> target".
struct Etat : std::map<std::string, std::string> {
  using map::map;
};

// Long contents are shown by size and a checksum, to keep failure reports readable.
void PrintTo(const Etat& etat, std::ostream* flux);

// Which standard descriptors a run starts with closed.
struct CasFermes {
  bool entree, sortie, erreurs;
};
void PrintTo(const CasFermes& cas, std::ostream* flux);
std::vector<CasFermes> CasDeDescripteursFermes();

inline const std::string kErreurParametres = "Le nombre de parametres est incorrect\n";

std::string Compte(std::int32_t pixels);
// The count, the lines 0 to pixels - 1 and the closing line.
std::string Conversion(std::int32_t pixels);
std::string Existe(const std::string& nom);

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

  // A run on a non-blocking pipe whose reader, after its first read, waits until the
  // pipe is nearly full, so that the program meets a full pipe and must wait for room,
  // then reads slowly, so that it stays full. `plein` tells whether it ever filled.
  static Lancement LecteurLentSurTubeNonBloquant(bool& plein);

  // Makes the FIFO `nom` and opens it at both ends, non-blocking and widened so that
  // `octets` fit at once: the program's open does not wait, and the test never waits on
  // a program that has stopped reading.
  int OuvrirFifo(const std::string& nom, std::size_t octets) const;

  // Runs the program with the FIFO `fifo` as an input that arrives in two pieces: `debut`
  // is in it from the start, and `suite` is written at once when the report reads
  // `attente`. Returns the run and what the program left unread in the FIFO.
  std::pair<Resultat, std::string> LancerEnDeuxMorceaux(std::vector<std::string> arguments, const std::string& fifo,
                                                        const std::string& debut, const std::string& attente,
                                                        const std::string& suite) const;

  // Runs the program with the descriptors of `cas` closed, in a mount namespace without
  // /dev/null. Once it has four files of this directory open, and waits on the FIFO
  // `ecrivain` writes to, its descriptors 0 to 2 are looked at: none may lead to a file
  // of the run. Then `donnees` is written to the FIFO, and the run goes on.
  Resultat LancerDescripteursFermes(const CasFermes& cas, std::vector<std::string> arguments, int ecrivain,
                                    const std::string& donnees) const;

  // Runs the program under address-space limits rising from one too small to start it
  // to one that lets it print all of `complet`: every run that starts in between must
  // end with status 1, nothing on standard error, and a start of `complet`.
  void ManquerDeMemoire(std::vector<std::string> arguments, const std::string& complet) const;

  const char* programme_;
  std::filesystem::path repertoire_;
};
