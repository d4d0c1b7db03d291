#pragma once

#include <string>

#include "lot/bilan.hpp"
#include "lot/depot.hpp"
#include "lot/examen.hpp"
#include "lot/image.hpp"
#include "lot/rapport.hpp"

// Everything the runner does to the names beside an image: it looks at them, links the
// depot's files to them, never replacing a name, and removes only the links it made
// (when placing cannot be done whole) and the depot's own failed report.

// The words for a name beside the image that holds other bytes than the conversion:
// whether found before converting or while placing, the user is told the same.
std::string Differe(const Image& image, const std::string& fichier);

// The results of a complete conversion in the depot, then its report, put in place: a
// name holding exactly the same bytes is left as it is, and so is the report name when
// it holds this conversion's report in its other form (whole or short, `attendu`); a
// name holding other bytes fails the image, and none of the depot's files stays in place.
Bilan Placer(int dossier, const Image& image, const Depot& depot, const RapportAttendu& attendu);

// Removes the image's report when it is the depot's failed report (the same file), the
// one removal outside a depot; true when it was removed or is not that report.
bool RetirerRapportEchoue(int dossier, const Image& image, const Depot& depot);

// Links the depot's failed report beside the image, for the user to read; false,
// errno set, when that cannot be done (EEXIST: the name is taken).
bool MontrerEchec(int dossier, const Image& image, const Depot& depot);
