#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "lot/bilan.hpp"
#include "lot/rapport.hpp"

// What a batch does with each image: convert it (and put the results in place), keep
// the results in the depot (-k), only list what a run would convert (-n), or list it
// once its depot is made, ready for results sent back (-p).
enum class Mode { Convertir, Garder, Lister, Preparer };

// What a batch is told, the same for each of its images.
struct Consigne {
  bool reunir;                  // the way back: planes in, image out
  Mode mode;
  const char* dim1;             // the dimensions as given, handed to the command unchanged
  const char* dim2;
  std::int32_t NbPixels;        // as the commands compute it
  std::int64_t tailleEntree;    // bytes in each input: 3 a pixel for an image, 1 for a plane
  std::int64_t tailleResultat;  // bytes in each result
  Compte compte;                // what all complete reports of the batch share
};
Consigne Consigner(bool reunir, Mode mode, const char* dim1, const char* dim2);

// The command a batch runs, found on PATH at its first conversion.
struct Commande {
  const char* nom;
  std::string chemin;  // empty until found
};
Commande CommandeDe(const Consigne& consigne);

class Tache;  // a conversion running in its depot
struct TacheFinie {
  void operator()(Tache* tache) const;
};
using TacheEnCours = std::unique_ptr<Tache, TacheFinie>;

struct Debut {
  Bilan bilan;         // when no conversion runs for the image
  TacheEnCours tache;  // the conversion started: Achever tells how it ended
};

// Brings the image NAME towards complete, from whatever state a former batch left it
// in: nothing when it is complete; otherwise, at most, a conversion started in its
// depot. A complete image is decided with a bounded read of its report, whatever its size.
Debut Commencer(const Consigne& consigne, Commande& commande, const std::string& nom);

pid_t Pid(const Tache& tache);
const std::string& Nom(const Tache& tache);

// Once its process has ended with the wait status `statut`: the results put in place
// (never replacing a name), or kept (-k), or the failure shown beside the image.
Bilan Achever(Tache& tache, int statut);
