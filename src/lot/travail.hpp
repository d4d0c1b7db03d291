#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "lot/bilan.hpp"
#include "lot/consigne.hpp"
#include "lot/instantane.hpp"

// The command a batch runs, found on PATH at its first conversion.
struct Commande {
  const char* nom;
  std::string chemin;  // empty until found
};
Commande CommandeDe(const Consigne& consigne);

class Tache;  // a conversion in its depot
struct TacheFinie {
  void operator()(Tache* tache) const;
};
using TacheEnCours = std::unique_ptr<Tache, TacheFinie>;

struct Debut {
  Bilan bilan;          // when no conversion runs for the image
  TacheEnCours tache;   // the conversion started (Achever tells how it ended), or, `attend`,
  bool attend = false;  // ready in its depot, waiting for a process to be had
};

// Brings the image NAME towards complete, from whatever state a former batch left it
// in: nothing when it is complete; otherwise, at most, a conversion started in its
// depot. A complete image is decided with a bounded read of its report, whatever its size.
// Under a process limit, with `autres` of the batch's conversions running, the image
// waits for one of them to end (Relancer); with none, it is refused.
// With -n, `instantanes` may answer for the names not there (instantane.hpp).
Debut Commencer(const Consigne& consigne, Commande& commande, const std::string& nom, bool autres,
                Instantanes* instantanes);
Debut Relancer(TacheEnCours tache, const Commande& commande, bool autres);

// A conversion made ready that will not be started (the batch stops): its depot goes.
void Renoncer(TacheEnCours tache);

// Whether the image NAME is complete, only looked at.
bool EstComplete(const Consigne& consigne, const std::string& nom);

pid_t Pid(const Tache& tache);
const std::string& Nom(const Tache& tache);

// Once its process has ended with the wait status `statut`: the results put in place
// (never replacing a name), or kept (-k), or the failure shown beside the image.
Bilan Achever(Tache& tache, int statut);
