#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "lot/descripteur.hpp"
#include "lot/image.hpp"
#include "lot/rapport.hpp"

// The staging directory of one image, NAME.lot beside it: made by the runner alone
// (mode 0700), it holds the lock, links to the inputs, the command's results and its
// report. The runner removes files in it and, but for one checked case, nowhere else,
// so a failed or interrupted run can be cleaned without knowing what it managed to write.
struct Depot {
  Descripteur dossier;
  Descripteur verrou;  // locked for as long as the depot is held; closed when it is removed
  bool neuf = false;   // made by this job: it holds nothing but its mark
};

// In the depot: the report while the command runs or after it failed, then, once the
// command has ended with status 0 on a complete report, the report of a complete
// conversion, the one mark of a depot whose results may be put in place.
inline constexpr const char* kRapport = "rapport";
inline constexpr const char* kRapportComplet = "rapport.complet";

enum class EtatDepot { Tenu, Absent, Pris, Refuse };

struct Ouverture {
  EtatDepot etat;
  Depot depot;         // when Tenu
  std::string raison;  // when Refuse
};

// How a depot is opened: only looked at, without its lock (nothing is changed); held,
// locked; held, and made first when it is absent.
enum class Acces { Consulter, Tenir, Creer };

// Opens the image's depot under its directory, open on `parent`. Refused (why, in words)
// when it is not a directory of the user's own that only the user may write to (a link
// included), or when its lock cannot be had at all; Pris when another batch holds it.
// Consulted, it is Tenu without the lock when it is there.
Ouverture OuvrirDepot(int parent, const Image& image, Acces acces);

// Whether the depot holds a complete conversion: the report of a complete conversion
// of this run, and every result, a regular file of the size the dimensions give. A copy
// that came back cut short from another machine may hold the report without them, or
// beside the results of a failed run made here. When it does, `ecrit` is when its report
// was last written. Nothing, errno set, when that cannot be known.
std::optional<bool> TientUneConversion(const Depot& depot, const Image& image, const RapportAttendu& attendu,
                                       std::int64_t tailleResultat, timespec& ecrit);

// Removes these entries of the depot, those that are there; false, errno set to the
// first failure's error, when one that is there cannot be removed.
bool Retirer(const Depot& depot, const std::vector<std::string>& noms);

// Empties the depot of everything but its lock, whatever put it there (a command, a copy
// that came back from another machine and its leftovers), never following a link;
// false, errno set to the first failure's error, when something stays.
bool ViderDepot(const Depot& depot);

// Empties the depot, then removes its lock and the directory itself. True too when
// another batch has taken the emptied depot meanwhile: the removal is then its own.
bool SupprimerDepot(int parent, const std::string& nom, Depot& depot);
