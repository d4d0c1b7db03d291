#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "lot/descripteur.hpp"

// The staging directory of one image, NAME.lot beside it: made by the runner alone
// (mode 0700), it holds the lock, links to the inputs, the command's results and its
// report. The runner removes files in it and nowhere else, so a failed or interrupted
// run can be cleaned without knowing what it managed to write.
struct Depot {
  Descripteur dossier;
  Descripteur verrou;  // locked for as long as the depot is held
};

enum class EtatDepot { Tenu, Absent, Pris, Refuse };

struct Ouverture {
  EtatDepot etat;
  Depot depot;         // when Tenu
  std::string raison;  // when Refuse
};

// Opens the depot `nom` under the directory `parent` and locks it, creating it first
// when `creer` and it is absent. Refused when it is not a directory of the user's own
// (a link included), or when the lock cannot be had at all; Pris when another batch
// holds it.
Ouverture OuvrirDepot(int parent, const std::string& nom, bool creer);

// Removes these entries of the directory `dossier`, those that are there; false when
// one that is there cannot be removed.
bool Retirer(int dossier, const std::vector<std::string>& noms);

// Empties the depot of everything but its lock, whatever put it there (a command, a copy
// that came back from another machine and its leftovers), never following a link.
bool ViderDepot(Depot& depot);

// Empties the depot, then removes its lock and the directory itself.
bool SupprimerDepot(int parent, const std::string& nom, Depot& depot);

// Same file: same device and inode.
bool MemeFichier(const struct stat& a, const struct stat& b);

// fstatat without following a link; false when nothing is there (or it cannot be seen).
bool Examiner(int dossier, const std::string& nom, struct stat& etat);
