#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "lot/bilan.hpp"
#include "lot/consigne.hpp"
#include "lot/instantane.hpp"

// The command a batch runs, found on PATH when the batch starts (but with -n, which runs none).
struct Commande {
  const char* nom;
  std::string chemin;  // empty when it is nowhere on PATH
};
Commande CommandeDe(const Consigne& consigne);

class Tache;  // a conversion in its depot
struct TacheFinie {
  void operator()(Tache* tache) const;
};
using TacheEnCours = std::unique_ptr<Tache, TacheFinie>;

struct Debut {
  Bilan bilan;          // when no conversion is to run for the image
  TacheEnCours tache;   // its conversion: made ready in its depot, or, from Demarrer, running
  bool attend = false;  // from Demarrer: still ready, waiting for a process to be had
};

// Brings the image NAME towards complete, from whatever state a former batch left it
// in: nothing when it is complete; otherwise, at most, a conversion made ready in its
// depot. A complete image is decided with a bounded read of its report, whatever its
// size. With -n, `instantanes` may answer for the names not there (instantane.hpp).
Debut Commencer(const Consigne& consigne, const Commande& commande, const std::string& nom,
                Instantanes* instantanes);

// Starts the conversion made ready (Achever tells how it ends). Under a process limit,
// with `autres` of the batch's conversions running, it stays ready, to be started again
// once one of them has ended; with none, the image is refused.
Debut Demarrer(TacheEnCours tache, const Commande& commande, bool autres);

// A conversion made ready that will not be started (the batch stops): its depot goes.
void Renoncer(TacheEnCours tache);

// Whether the image NAME is complete, only looked at.
bool EstComplete(const Consigne& consigne, const std::string& nom);

pid_t Pid(const Tache& tache);
const std::string& Nom(const Tache& tache);

// Once its process has ended with the wait status `statut`: the results put in place
// (never replacing a name), or kept (-k), or the failure shown beside the image.
Bilan Achever(Tache& tache, int statut);
