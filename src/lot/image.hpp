#pragma once

#include <string>
#include <vector>

#include "command/noms.hpp"

// One image's files, named relative to its directory, the same in the depot and beside
// the image. Messages name them as the user did, with the directory part of NAME.
struct Image {
  std::string prefixe;  // NAME's directory part, with its slash; empty for the current directory
  std::string base;     // NAME without it: the generic name the command is given
  NomsFichiers noms;    // the command's names for it
  std::vector<std::string> entrees;
  std::vector<std::string> resultats;
  std::string rapport;  // the report of this direction: BASE.log, or BASE.rlog for the way back
  std::string depot;    // BASE.lot, shared by both directions, since one job at a time may use it
};

// Any NAME the commands accept: a directory part and a base name, either possibly empty.
Image Decrire(const std::string& nom, bool reunir);

// The suffix of the first input, which find(1) gives: ".pic", or ".r" for the way back.
const char* SuffixeDEntree(bool reunir);

// A file of the image as the user names it, quoted for messages (citation.hpp).
std::string Ici(const Image& image, const std::string& fichier);

// A system call's error on that file of the image, in strerror's words.
std::string ErreurDe(const Image& image, const std::string& fichier, int numero);
