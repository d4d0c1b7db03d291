#pragma once

#include <cstdint>

#include "lot/rapport.hpp"

// What a batch does with each image: convert it (and put the results in place), keep
// the results in the depot (-k), only list what a run would convert (-n), or list it
// once its depot is made, ready for results sent back (-p).
enum class Mode { Convertir, Garder, Lister, Preparer };

// What a batch is told, the same for each of its images.
struct Consigne {
  bool reunir;                  // the way back: planes in, image out
  Mode mode;
  bool court;                   // -c: of a complete conversion, keep a short report
  const char* dim1;             // the dimensions as given, handed to the command unchanged
  const char* dim2;
  std::int32_t NbPixels;        // as the commands compute it
  std::int64_t tailleEntree;    // bytes in each input: 3 a pixel for an image, 1 for a plane
  std::int64_t tailleResultat;  // bytes in each result
  Decompte decompte;            // what all complete reports of the batch share
};
Consigne Consigner(bool reunir, Mode mode, bool court, const char* dim1, const char* dim2);
