#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "command/noms.hpp"

// What the runner reads of a report: its first lines and its end, never what lies
// between, so that the cost does not grow with the image (a report holds one line per
// pixel).

// The report a complete conversion of one image prints, known without reading it: its
// first lines, then as many progress lines as pixels, then the closing line. And the
// short form of it that -c keeps: the first lines, a line of the runner's saying how
// many progress lines it left out, and the closing line.
struct RapportAttendu {
  std::string entete;   // the lines up to the count, included
  std::int64_t taille;  // of the whole report
  std::string court;    // the whole short form; empty when there is no progress line to leave out
};

// What every complete report of a batch shares: its count line, what follows it, and
// the short form's line.
struct Decompte {
  std::string ligne;
  std::int64_t suite;  // bytes of the progress lines and of the closing line
  std::string omises;  // the runner's line of the short form; empty when there are no progress lines
  std::int32_t NbPixels;
};
Decompte Decompter(std::int32_t NbPixels);

// The report of a complete split (or, `reunir`, join) of the image named so.
RapportAttendu Prevoir(const NomsFichiers& noms, bool reunir, const Decompte& decompte);

// Whether the file open on `fd`, whose status is `etat`, is that report: a regular file
// of its size, beginning with its first lines and whose last whole line is the closing
// line; or its short form, whole. False when it is not, or cannot be read.
bool EstComplet(int fd, const struct stat& etat, const RapportAttendu& attendu);
// The same, its status looked at first: false too when it cannot be.
bool EstComplet(int fd, const RapportAttendu& attendu);

// Whether the report open on `fd`, of a complete report's size, holds every progress
// line as the command prints them: what is read whole before the report is shortened.
bool EstCompletEnEntier(int fd, const RapportAttendu& attendu, const Decompte& decompte);
