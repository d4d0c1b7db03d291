#include "lot/decision.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <iterator>
#include <optional>

#include "command/messages.hpp"
#include "lot/citation.hpp"
#include "lot/comparaison.hpp"
#include "lot/examen.hpp"
#include "lot/placement.hpp"

namespace {

// --- What is there --------------------------------------------------------------------

// The report beside the image, of this direction.
enum class Rapport {
  Absent,
  Complet,       // the user's regular file, the report of a complete conversion of this run
  EchecDuDepot,  // the depot's failed report, shown there
  Autre,         // a file of the user's that is neither
  Etranger,      // not a regular file of the user's: never trusted
};

// The results beside the image: all there, regular files of the size the dimensions
// give; some missing, the others so; or one holding something else.
enum class Resultats { Justes, Manquants, Faux };

struct Etat {
  Mode mode;
  bool depot = false;         // held (with -n, looked at)
  bool depotComplet = false;  // it holds a complete conversion of the inputs as they are
  Rapport rapport = Rapport::Absent;
  Resultats resultats = Resultats::Justes;
  // The report and results are complete, but of inputs since changed: the first one that did.
  const std::string* changee = nullptr;
  bool redater = false;  // the depot's conversion is of the inputs as they are, though dated otherwise
  std::string faux;           // the first result holding something else
  std::string taille;         // an input of another size than the dimensions convert, in words
  std::string absente;        // an input missing or a directory, in words
};

// Complete beside the image, and made from its inputs as they are.
bool Complete(const Etat& e) {
  return e.rapport == Rapport::Complet && e.resultats == Resultats::Justes && e.changee == nullptr;
}

// Examiner, or fstatat following links, but for a name a snapshot says is not there.
int Regarder(const Lieu& lieu, const std::string& nom, struct stat& etat, bool suivre) {
  if (lieu.absents && lieu.absents->Absent(nom)) return ENOENT;
  if (!suivre) return Examiner(lieu.dossier, nom, etat);
  return fstatat(lieu.dossier, nom.c_str(), &etat, 0) == 0 ? 0 : errno;
}

// Each fact below is an error in words when it cannot be known, empty otherwise.

// The inputs, looked at first: wrong dimensions, the commonest batch mistake, would
// convert part of the picture, and would make every report of the batch look like
// another's. `dernier` is when the inputs that are regular files last changed.
std::string ConstaterEntrees(const Lieu& lieu, Etat& etat, timespec& dernier, std::vector<struct stat>& vues) {
  const Consigne& consigne = lieu.consigne;
  for (const std::string& entree : lieu.image.entrees) {
    struct stat& vu = vues.emplace_back();
    const int erreur = Regarder(lieu, entree, vu, true);
    if (erreur != 0) vu = {};
    const bool absente = erreur == ENOENT || erreur == ENOTDIR || erreur == ELOOP;
    if (erreur != 0 && !absente) return ErreurDe(lieu.image, entree, erreur);
    const std::string ici = Ici(lieu.image, entree);
    if (absente || S_ISDIR(vu.st_mode)) {
      if (!etat.absente.empty()) continue;
      etat.absente = LectureImpossible(ici);
      // NAME given with its suffix, as find(1) prints it.
      const std::string suffixe = SuffixeDEntree(consigne.reunir);
      const std::string& nom = lieu.nom;
      if (nom.size() > suffixe.size() && nom.ends_with(suffixe))
        etat.absente += "; vouliez-vous dire " + Citer(nom.substr(0, nom.size() - suffixe.size())) + " ?";
      continue;
    }
    if (!S_ISREG(vu.st_mode)) continue;
    if (vu.st_size != consigne.tailleEntree) {
      etat.taille = ici + " contient " + std::to_string(vu.st_size) + " octets au lieu des " +
                    std::to_string(consigne.tailleEntree) + " de " + consigne.dim1 + " x " + consigne.dim2 + " pixels";
      return {};
    }
    dernier = std::max(dernier, vu.st_mtim, [](const timespec& a, const timespec& b) {
      return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
    });
  }
  return {};
}

bool Apres(const timespec& a, const timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

std::string ConstaterRapport(const Lieu& lieu, Etat& etat, timespec& ecrit) {
  const Image& image = lieu.image;
  if (lieu.absents && lieu.absents->Absent(image.rapport)) return {};
  Descripteur fd{openat(lieu.dossier, image.rapport.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (!fd) {
    if (errno == ENOENT) return {};
    if (errno != ELOOP) return ErreurDe(image, image.rapport, errno);
    etat.rapport = Rapport::Etranger;
    return {};
  }
  struct stat vu;
  if (fstat(fd.fd(), &vu) != 0) return ErreurDe(image, image.rapport, errno);
  ecrit = vu.st_mtim;
  if (!S_ISREG(vu.st_mode) || vu.st_uid != geteuid()) {
    etat.rapport = Rapport::Etranger;
  } else if (EstComplet(fd.fd(), vu, lieu.attendu)) {
    etat.rapport = Rapport::Complet;
  } else {
    const bool echec = lieu.depot && Designe(lieu.depot->dossier.fd(), kRapport, vu) == Nomme::LeFichier;
    etat.rapport = echec ? Rapport::EchecDuDepot : Rapport::Autre;
  }
  return {};
}

std::string ConstaterResultats(const Lieu& lieu, Etat& etat) {
  for (const std::string& resultat : lieu.image.resultats) {
    struct stat vu;
    const int erreur = Regarder(lieu, resultat, vu, false);
    if (erreur == ENOENT) {
      etat.resultats = Resultats::Manquants;
    } else if (erreur != 0) {
      return ErreurDe(lieu.image, resultat, erreur);
    } else if (!S_ISREG(vu.st_mode) || vu.st_size != lieu.consigne.tailleResultat) {
      etat.resultats = Resultats::Faux;
      etat.faux = resultat;
      return {};
    }
  }
  return {};
}

// A time later than the present: another machine's clock ahead, which says nothing of
// when an input changed.
bool AVenir(const timespec& t) {
  timespec maintenant;
  clock_gettime(CLOCK_REALTIME, &maintenant);
  return Apres(t, maintenant);
}

// Which input the results under `dossier`, whose report was written at `ecrit`, are not
// the conversion of as it is: kToutes when none. Their times alone say so when no input
// changed after the report was written and the report is not dated ahead of the
// present; else (an input re-exported, a copy that did not keep times, times of another
// machine's clock) what they hold does: that cost is paid only then.
std::optional<std::size_t> Changee(const Lieu& lieu, int dossier, const timespec& ecrit, const timespec& entrees) {
  if (!Apres(entrees, ecrit) && !AVenir(ecrit)) return kToutes;
  return EntreeDifferente(lieu.dossier, dossier, lieu.image, lieu.consigne.reunir, lieu.consigne.NbPixels);
}

std::string Constater(const Lieu& lieu, Etat& etat, std::vector<struct stat>& vues) {
  const Image& image = lieu.image;
  timespec entrees{0, 0}, rapport{0, 0}, depot{0, 0};
  std::string erreur = ConstaterEntrees(lieu, etat, entrees, vues);
  if (!erreur.empty() || !etat.taille.empty()) return erreur;
  // A depot made by this job holds nothing yet.
  if (lieu.depot && lieu.depot->neuf) {
    etat.depot = true;
  } else if (lieu.depot) {
    const std::optional<bool> complet =
        TientUneConversion(*lieu.depot, image, lieu.attendu, lieu.consigne.tailleResultat, depot);
    if (!complet) return ErreurDe(image, image.depot, errno);
    etat.depot = true;
    std::optional<std::size_t> changee = kToutes;
    if (*complet) changee = Changee(lieu, lieu.depot->dossier.fd(), depot, entrees);
    if (!changee) return ErreurDe(image, image.depot, errno);
    etat.depotComplet = *complet && *changee == kToutes;
    etat.redater = etat.depotComplet && (Apres(entrees, depot) || AVenir(depot));
  }
  erreur = ConstaterRapport(lieu, etat, rapport);
  if (erreur.empty()) erreur = ConstaterResultats(lieu, etat);
  if (erreur.empty() && etat.rapport == Rapport::Complet && etat.resultats == Resultats::Justes) {
    const std::optional<std::size_t> changee = Changee(lieu, lieu.dossier, rapport, entrees);
    if (!changee) return ErreurDe(image, image.entrees.front(), errno);
    if (*changee != kToutes) etat.changee = &image.entrees[*changee];
  }
  return erreur;
}

// What to remove for an image made from inputs since changed to be converted again.
std::string ChangeeDepuis(const Image& image, const std::string& entree) {
  std::string retirer;
  for (const std::string& resultat : image.resultats) retirer += Ici(image, resultat) + ", ";
  retirer.resize(retirer.size() - 2);
  return Ici(image, entree) + " a change depuis sa conversion ; pour la refaire, retirer " + retirer +
         " et " + Ici(image, image.rapport);
}

// --- What to do -----------------------------------------------------------------------

struct Regle {
  bool (*quand)(const Etat&);  // the last rule holds whenever none before it does
  Action action;
  Bilan (*pourquoi)(const Etat&, const Image&) = nullptr;  // for Action::Echouer
};

// lot.sh's `regles` has a case for each row, in this order.
constexpr Regle kRegles[] = {
    // Before anything else: every other fact would be judged against the wrong count.
    {[](const Etat& e) { return !e.taille.empty(); }, Action::Echouer,
     [](const Etat& e, const Image&) { return Echec(e.taille); }},
    // Another user's file, a link or a FIFO as the report could drive a removal.
    {[](const Etat& e) { return e.rapport == Rapport::Etranger; }, Action::Echouer,
     [](const Etat&, const Image& i) { return Refus(Ici(i, i.rapport) + " n'est pas un fichier de l'utilisateur"); }},
    // Results that may be the only copy of the former picture's planes: the user's to remove.
    {[](const Etat& e) { return e.changee != nullptr; }, Action::Echouer,
     [](const Etat& e, const Image& i) { return Echec(ChangeeDepuis(i, *e.changee)); }},
    {[](const Etat& e) { return !e.depot && Complete(e); }, Action::Rien},
    // With -n, what placing a kept conversion would fail on, as far as can be told
    // without reading: a report of the user's that is not this one, a result name in the
    // way.
    {[](const Etat& e) { return e.depotComplet && e.mode == Mode::Lister && e.rapport == Rapport::Autre; },
     Action::Echouer, [](const Etat&, const Image& i) { return Echec(Differe(i, i.rapport)); }},
    {[](const Etat& e) { return e.depotComplet && e.mode == Mode::Lister && e.resultats == Resultats::Faux; },
     Action::Echouer, [](const Etat& e, const Image& i) { return Echec(Differe(i, e.faux)); }},
    // Converted here with -k, or sent back from another machine: to be placed, by a run.
    {[](const Etat& e) { return e.depotComplet && e.mode != Mode::Convertir; }, Action::Rien},
    {[](const Etat& e) { return e.depotComplet; }, Action::Placer},
    // Placed by a batch stopped while it removed the depot.
    {[](const Etat& e) { return Complete(e) && e.mode == Mode::Lister; }, Action::Rien},
    {[](const Etat& e) { return Complete(e); }, Action::FinirLeRetrait},
    // Nothing of the user's is replaced: a report, an input or a result in the way fails
    // the image before anything is converted.
    {[](const Etat& e) { return e.rapport == Rapport::Autre; }, Action::Echouer,
     [](const Etat&, const Image& i) { return Echec(Differe(i, i.rapport)); }},
    {[](const Etat& e) { return !e.absente.empty(); }, Action::Echouer,
     [](const Etat& e, const Image&) { return Echec(e.absente); }},
    {[](const Etat& e) { return e.resultats == Resultats::Faux; }, Action::Echouer,
     [](const Etat& e, const Image& i) { return Echec(Differe(i, e.faux)); }},
    {[](const Etat& e) { return e.mode == Mode::Lister || e.mode == Mode::Preparer; }, Action::Lister},
    {nullptr, Action::Convertir},
};

}  // namespace

Decision Decider(const Lieu& lieu) {
  Etat etat;
  etat.mode = lieu.consigne.mode;
  std::vector<struct stat> entrees;
  const std::string erreur = Constater(lieu, etat, entrees);
  if (!erreur.empty()) return {Action::Echouer, Refus(erreur), false, {}};
  const Regle& regle = *std::find_if(std::begin(kRegles), std::end(kRegles) - 1,
                                     [&etat](const Regle& r) { return r.quand(etat); });
  return {regle.action, regle.pourquoi ? regle.pourquoi(etat, lieu.image) : Fait(), Complete(etat), std::move(entrees),
          etat.redater};
}

std::optional<Bilan> EntreesFautives(const Lieu& lieu) {
  Etat etat;
  timespec dernier{};
  std::vector<struct stat> vues;
  const std::string erreur = ConstaterEntrees(lieu, etat, dernier, vues);
  if (!erreur.empty()) return Refus(erreur);
  if (!etat.taille.empty()) return Echec(etat.taille);
  if (!etat.absente.empty()) return Echec(etat.absente);
  return std::nullopt;
}

bool ABesoinDuDepot(Action action, Mode mode) {
  return action == Action::Convertir || (action == Action::Lister && mode == Mode::Preparer);
}
