#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "planes/console.hpp"

// An open file of the run and the name it is reported by.
struct Fichier {
  int fd;
  std::string nom;
};

// Names kept from the program's original design: Fichiers and its fields, with
// OuvrirFichiers and SeparerPlans that take them (and NomFic, NomFicIn, NomResR, NomResV,
// NomResB, ConstruireNoms, NbPixels). The join's names mirror them: FichiersReunion,
// OuvrirFichiersReunion, ReunirPlans.

// The four files of a split.
struct Fichiers {
  Fichier FicIn;    // interleaved input, read from its start
  Fichier FicResR;  // the red, green and blue planes, empty and open for writing
  Fichier FicResV;
  Fichier FicResB;
};

// The four files of a join.
struct FichiersReunion {
  Fichier FicPlanR;  // the red, green and blue planes, read from their start
  Fichier FicPlanV;
  Fichier FicPlanB;
  Fichier FicImage;  // the interleaved image, empty and open for writing
};

// The failures of a file, each reported by its name; all end the process with status 1.
[[noreturn]] void EchecLecture(Console& console, const Fichier& fichier);
[[noreturn]] void EchecEcriture(Console& console, const Fichier& fichier);
// The file ended within pixel `complets` of `NbPixels`.
[[noreturn]] void EchecCourt(Console& console, const Fichier& fichier, std::int32_t complets, std::int32_t NbPixels);

// Writes all `taille` bytes, or fails the run with the file's write message.
void EcrireFichier(Console& console, const Fichier& fichier, const unsigned char* octets, std::size_t taille);

// Closing may report a delayed error: for a file read, a read error; for one written,
// a write error.
void FermerLu(Console& console, const Fichier& fichier);
void FermerEcrit(Console& console, const Fichier& fichier);
