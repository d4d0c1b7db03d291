#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "lot/bilan.hpp"
#include "lot/consigne.hpp"
#include "lot/depot.hpp"
#include "lot/image.hpp"
#include "lot/instantane.hpp"
#include "lot/rapport.hpp"

// What "complete" means, and what a batch does with an image from what is there: the
// facts it looks at and its rules, in their order (lot-plans(1), DESCRIPTION).

enum class Action {
  Rien,
  FinirLeRetrait,  // the image is complete beside a depot whose removal was cut short
  Placer,          // the depot holds a complete conversion
  Echouer,         // the image fails or is refused before anything is done: Decision::bilan says why
  Lister,
  Convertir,
  Impossible,      // to convert, but the command is nowhere on PATH: the batch stops
};

// Where an image is looked at: its directory and, when there, its depot (with -n, only
// looked at; otherwise held).
struct Lieu {
  const Consigne& consigne;
  const std::string& nom;  // as the user gave it
  const Image& image;
  const RapportAttendu& attendu;
  int dossier;
  const Depot* depot;
  const Instantane* absents = nullptr;  // with -n, what the directory held (instantane.hpp)
};

struct Decision {
  Action action;
  Bilan bilan;
  bool complete;  // the image is complete beside it, whatever is to be done
  // The inputs as they were looked at, in their order (a zeroed status for one not
  // there): a conversion made of them is of them only if they are still so once it ends.
  std::vector<struct stat> entrees;
  // To place: the depot's report is older than the inputs it was found to be made from
  // (another machine's clock, a copy that did not keep times). Dated now before it is
  // placed, the next runs need not read the files again to know it.
  bool redater = false;
};

// The first rule that holds over what is there. Only the depot is ever emptied or
// removed; beside the image, a name is only ever linked to the depot's files when free,
// and the depot's failed report alone is removed (placement.hpp).
Decision Decider(const Lieu& lieu);

// For an image with neither report nor depot, which only its inputs can fail (the
// rules above, in their order, over nothing else): why they do, or nothing. Looked at
// before a depot is made for it, a batch given wrong dimensions makes none.
std::optional<Bilan> EntreesFautives(const Lieu& lieu);

// Listing with -p, and converting, need the depot held.
bool ABesoinDuDepot(Action action, Mode mode);
