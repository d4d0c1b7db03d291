#include "lot/decision.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

#include "command/messages.hpp"
#include "lot/erreur.hpp"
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
  bool depotComplet = false;  // it holds a complete conversion
  Rapport rapport = Rapport::Absent;
  Resultats resultats = Resultats::Justes;
  std::string faux;    // the first result holding something else
  std::string entree;  // why an input cannot be converted, in words; empty when all can
};

bool Complete(const Etat& e) { return e.rapport == Rapport::Complet && e.resultats == Resultats::Justes; }

std::string ErreurDe(const Image& image, const std::string& fichier, int numero) {
  return Erreur(Ici(image, fichier), numero);
}

// Each fact below is an error in words when it cannot be known, empty otherwise.

std::string ConstaterRapport(const Lieu& lieu, Etat& etat) {
  const Image& image = lieu.image;
  Descripteur fd{openat(lieu.dossier, image.rapport.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (!fd) {
    if (errno == ENOENT) return {};
    if (errno != ELOOP) return ErreurDe(image, image.rapport, errno);
    etat.rapport = Rapport::Etranger;
    return {};
  }
  struct stat vu;
  if (fstat(fd.fd(), &vu) != 0) return ErreurDe(image, image.rapport, errno);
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
    const int erreur = Examiner(lieu.dossier, resultat, vu);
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

// An input that is missing, a directory, or a regular file of another size than the
// dimensions convert: wrong dimensions, the commonest batch mistake, would convert
// part of the picture.
std::string ConstaterEntrees(const Lieu& lieu, Etat& etat) {
  const Consigne& consigne = lieu.consigne;
  for (const std::string& entree : lieu.image.entrees) {
    struct stat vu;
    const int erreur = fstatat(lieu.dossier, entree.c_str(), &vu, 0) == 0 ? 0 : errno;
    const bool absente = erreur == ENOENT || erreur == ENOTDIR || erreur == ELOOP;
    if (erreur != 0 && !absente) return ErreurDe(lieu.image, entree, erreur);
    const std::string ici = Ici(lieu.image, entree);
    if (absente || S_ISDIR(vu.st_mode)) {
      etat.entree = LectureImpossible(ici);
      // NAME given with its suffix, as find(1) prints it.
      const std::string suffixe = SuffixeDEntree(consigne.reunir);
      const std::string& nom = lieu.nom;
      if (nom.size() > suffixe.size() && nom.ends_with(suffixe))
        etat.entree += "; vouliez-vous dire " + nom.substr(0, nom.size() - suffixe.size()) + " ?";
      return {};
    }
    if (S_ISREG(vu.st_mode) && vu.st_size != consigne.tailleEntree) {
      etat.entree = ici + " contient " + std::to_string(vu.st_size) + " octets au lieu des " +
                    std::to_string(consigne.tailleEntree) + " de " + consigne.dim1 + " x " + consigne.dim2 + " pixels";
      return {};
    }
  }
  return {};
}

std::string Constater(const Lieu& lieu, Etat& etat) {
  if (lieu.depot) {
    const std::optional<bool> complet =
        TientUneConversion(*lieu.depot, lieu.image, lieu.attendu, lieu.consigne.tailleResultat);
    if (!complet) return ErreurDe(lieu.image, lieu.image.depot, errno);
    etat.depot = true;
    etat.depotComplet = *complet;
  }
  std::string erreur = ConstaterRapport(lieu, etat);
  if (erreur.empty()) erreur = ConstaterResultats(lieu, etat);
  // The inputs matter only to an image that is not complete: a batch run again over
  // complete images looks at nothing else.
  if (erreur.empty() && !Complete(etat)) erreur = ConstaterEntrees(lieu, etat);
  return erreur;
}

// --- What to do -----------------------------------------------------------------------

struct Regle {
  bool (*quand)(const Etat&);  // the last rule holds whenever none before it does
  Action action;
  Bilan (*pourquoi)(const Etat&, const Image&) = nullptr;  // for Action::Echouer
};

// lot.sh's `regles` has a case for each row, in this order.
constexpr Regle kRegles[] = {
    // Another user's file, a link or a FIFO as the report could drive a removal.
    {[](const Etat& e) { return e.rapport == Rapport::Etranger; }, Action::Echouer,
     [](const Etat&, const Image& i) { return Refus(Ici(i, i.rapport) + " n'est pas un fichier de l'utilisateur"); }},
    {[](const Etat& e) { return !e.depot && Complete(e); }, Action::Rien},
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
    {[](const Etat& e) { return !e.entree.empty(); }, Action::Echouer,
     [](const Etat& e, const Image&) { return Echec(e.entree); }},
    {[](const Etat& e) { return e.resultats == Resultats::Faux; }, Action::Echouer,
     [](const Etat& e, const Image& i) { return Echec(Differe(i, e.faux)); }},
    {[](const Etat& e) { return e.mode == Mode::Lister || e.mode == Mode::Preparer; }, Action::Lister},
    {nullptr, Action::Convertir},
};

}  // namespace

Decision Decider(const Lieu& lieu) {
  Etat etat;
  etat.mode = lieu.consigne.mode;
  const std::string erreur = Constater(lieu, etat);
  if (!erreur.empty()) return {Action::Echouer, Refus(erreur)};
  const Regle& regle = *std::find_if(std::begin(kRegles), std::end(kRegles) - 1,
                                     [&etat](const Regle& r) { return r.quand(etat); });
  return {regle.action, regle.pourquoi ? regle.pourquoi(etat, lieu.image) : Fait()};
}

bool ABesoinDuDepot(Action action, Mode mode) {
  return action == Action::Convertir || (action == Action::Lister && mode == Mode::Preparer);
}
