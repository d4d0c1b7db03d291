#pragma once

#include "lot/depot.hpp"
#include "lot/rapport.hpp"

// The short report -c keeps of a complete conversion: the depot's report, read whole
// and found complete, is replaced there by its short form, which becomes the report of
// a complete conversion. RapportFaux: the report is not that of a complete conversion,
// and stays as it is, to be shown; Impossible: errno set, when that cannot be done.
enum class Raccourci { Fait, RapportFaux, Impossible };
Raccourci Raccourcir(const Depot& depot, int rapport, const RapportAttendu& attendu, const Decompte& decompte);

// The name of the short form while it is written, in the depot.
inline constexpr const char* kRapportCourt = "rapport.court";
