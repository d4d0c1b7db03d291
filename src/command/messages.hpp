#pragma once

#include <string>

#include "command/noms.hpp"

// The commands' own words that others repeat: the batch runner reports a failure in
// them, and recognises a report by its first lines. Each text is without its line feed
// when it is a message, with them when it is a report's lines.

// "Impossible d'ouvrir NAME en lecture ": an input that cannot be read.
std::string LectureImpossible(const std::string& nom);

// "Le fichier NAME existe deja ": a result name that is taken.
std::string ExisteDeja(const std::string& nom);

// The first line of a report: "Le nom generique des fichiers est : NAME\n".
std::string LigneDuNom(const NomsFichiers& noms);

// The lines naming the files of a split, then of a join: "Entree : ...\nSortie : ...\n".
std::string LignesDeLaSeparation(const NomsFichiers& noms);
std::string LignesDeLaReunion(const NomsFichiers& noms);
