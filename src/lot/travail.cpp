#include "lot/travail.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "command/dimension.hpp"
#include "command/messages.hpp"
#include "lot/depot.hpp"
#include "lot/examen.hpp"
#include "lot/lancement.hpp"
#include "lot/placement.hpp"
#include "lot/rapport.hpp"

class Tache {
 public:
  std::string nom;
  const Consigne* consigne;
  const char* programme;
  Image image;
  RapportAttendu attendu;
  Descripteur dossierOuvert;
  int dossier;  // the image's directory: the current one as itself, any other opened
  Depot depot;
  Descripteur rapport;
  Processus processus;
};

void TacheFinie::operator()(Tache* tache) const { delete tache; }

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

// Where an image is looked at: its directory and, when there, its depot.
struct Lieu {
  const Consigne& consigne;
  const Image& image;
  const RapportAttendu& attendu;
  int dossier;
  const Depot* depot;
};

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
  struct stat vu, echoue;
  if (fstat(fd.fd(), &vu) != 0) return ErreurDe(image, image.rapport, errno);
  if (!S_ISREG(vu.st_mode) || vu.st_uid != geteuid())
    etat.rapport = Rapport::Etranger;
  else if (EstComplet(fd.fd(), vu, lieu.attendu))
    etat.rapport = Rapport::Complet;
  else if (lieu.depot && Examiner(lieu.depot->dossier.fd(), kRapport, echoue) == 0 && MemeFichier(vu, echoue))
    etat.rapport = Rapport::EchecDuDepot;
  else
    etat.rapport = Rapport::Autre;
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
std::string ConstaterEntrees(const Lieu& lieu, const std::string& nom, Etat& etat) {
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

std::string Constater(const Lieu& lieu, const std::string& nom, Etat& etat) {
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
  if (erreur.empty() && !Complete(etat)) erreur = ConstaterEntrees(lieu, nom, etat);
  return erreur;
}

// --- What to do -----------------------------------------------------------------------

enum class Action {
  Rien,
  FinirLeRetrait,  // the image is complete beside a depot whose removal was cut short
  Placer,
  RefuserLeRapport,
  EchecDuRapport,
  EchecDEntree,
  EchecDeResultat,
  Lister,
  Convertir,
};

struct Regle {
  bool (*quand)(const Etat&);
  Action action;
};

// What to do with an image, from what is there and the batch's mode: the first row that
// holds decides. Only the depot is ever emptied or removed; beside the image, a name is
// only ever linked to the depot's files when free, and the depot's failed report alone
// is removed (placement.hpp).
constexpr Regle kRegles[] = {
    // Another user's file, a link or a FIFO as the report could drive a removal.
    {[](const Etat& e) { return e.rapport == Rapport::Etranger; }, Action::RefuserLeRapport},
    {[](const Etat& e) { return !e.depot && Complete(e); }, Action::Rien},
    // Converted here with -k, or sent back from another machine: to be placed, by a run.
    {[](const Etat& e) { return e.depotComplet && e.mode != Mode::Convertir; }, Action::Rien},
    {[](const Etat& e) { return e.depotComplet; }, Action::Placer},
    // Placed by a batch stopped while it removed the depot.
    {[](const Etat& e) { return Complete(e) && e.mode == Mode::Lister; }, Action::Rien},
    {[](const Etat& e) { return Complete(e); }, Action::FinirLeRetrait},
    // Nothing of the user's is replaced: a report, an input or a result in the way fails
    // the image before anything is converted.
    {[](const Etat& e) { return e.rapport == Rapport::Autre; }, Action::EchecDuRapport},
    {[](const Etat& e) { return !e.entree.empty(); }, Action::EchecDEntree},
    {[](const Etat& e) { return e.resultats == Resultats::Faux; }, Action::EchecDeResultat},
    {[](const Etat& e) { return e.mode == Mode::Lister || e.mode == Mode::Preparer; }, Action::Lister},
    {[](const Etat&) { return true; }, Action::Convertir},
};

Action Decider(const Etat& etat) {
  for (const Regle& regle : kRegles)
    if (regle.quand(etat)) return regle.action;
  return Action::Convertir;
}

// Listing with -p, and converting, need the depot held.
bool ABesoinDuDepot(Action action, Mode mode) {
  return action == Action::Convertir || (action == Action::Lister && mode == Mode::Preparer);
}

// --- Doing it -------------------------------------------------------------------------

// The depot could not be emptied, errno telling why.
std::string NonVide(const Image& image) { return Erreur(Ici(image, image.depot) + " n'a pu etre vide", errno); }

// The mark of a complete conversion goes first: a depot whose removal was interrupted
// is never taken for one whose results are all there.
std::string Supprimer(int dossier, const Image& image, Depot& depot) {
  if (Retirer(depot, {kRapportComplet}) && SupprimerDepot(dossier, image.depot, depot)) return {};
  return Erreur(Ici(image, image.depot) + " n'a pu etre supprime", errno);
}

// An image in place whose depot could not be removed is not refused the next run,
// which removes it; this one says it failed.
Bilan Finir(int dossier, const Image& image, Depot& depot) {
  const std::string erreur = Supprimer(dossier, image, depot);
  return erreur.empty() ? Fait() : Refus(erreur);
}

Bilan PlacerEtFinir(int dossier, const Image& image, Depot& depot) {
  Bilan bilan = Placer(dossier, image, depot);
  if (bilan.issue != Issue::Complete) return bilan;
  return Finir(dossier, image, depot);
}

// Runs the command in the depot, emptied of what an earlier run left there, the failed
// report shown beside the image removed first (emptied, the depot would no longer tell
// it for its own).
Debut Convertir(std::unique_ptr<Tache> tache, const Commande& commande) {
  const Image& image = tache->image;
  const int interne = tache->depot.dossier.fd();
  if (!RetirerRapportEchoue(tache->dossier, image, tache->depot))
    return {Refus(ErreurDe(image, image.rapport, errno)), {}};
  if (!ViderDepot(tache->depot)) return {Refus(NonVide(image)), {}};
  for (const std::string& entree : image.entrees)
    if (symlinkat(("../" + entree).c_str(), interne, entree.c_str()) != 0)
      return {Refus(ErreurDe(image, image.depot + "/" + entree, errno)), {}};
  // Read back, for its end, once the command is done.
  tache->rapport = Descripteur{openat(interne, kRapport, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)};
  if (!tache->rapport) return {Refus(ErreurDe(image, image.depot + "/" + kRapport, errno)), {}};
  const Consigne& consigne = *tache->consigne;
  std::optional<Processus> processus = Lancer(commande.chemin, commande.nom, {image.base, consigne.dim1, consigne.dim2},
                                              interne, tache->rapport.fd());
  if (!processus) return {Refus(Erreur(std::string(commande.nom), errno)), {}};
  tache->processus = std::move(*processus);
  return {Fait(), TacheEnCours{tache.release()}};
}

Debut Agir(Action action, std::unique_ptr<Tache> tache, Commande& commande, const Etat& etat) {
  const Image& image = tache->image;
  const int dossier = tache->dossier;
  switch (action) {
    case Action::Rien: return {Fait(), {}};
    case Action::FinirLeRetrait: return {Finir(dossier, image, tache->depot), {}};
    case Action::Placer: return {PlacerEtFinir(dossier, image, tache->depot), {}};
    case Action::RefuserLeRapport:
      return {Refus(Ici(image, image.rapport) + " n'est pas un fichier de l'utilisateur"), {}};
    case Action::EchecDuRapport: return {Echec(Differe(image, image.rapport)), {}};
    case Action::EchecDEntree: return {Echec(etat.entree), {}};
    case Action::EchecDeResultat: return {Echec(Differe(image, etat.faux)), {}};
    case Action::Lister: {
      Bilan bilan = Fait();
      bilan.liste = true;
      return {bilan, {}};
    }
    case Action::Convertir: break;
  }
  return Convertir(std::move(tache), commande);
}

// Whether the command can be run at all: looked for once, before any depot is made.
bool Trouvee(Commande& commande) {
  if (commande.chemin.empty()) commande.chemin = Trouver(commande.nom);
  return !commande.chemin.empty();
}

}  // namespace

Consigne Consigner(bool reunir, Mode mode, const char* dim1, const char* dim2) {
  const std::int32_t NbPixels = CompterPixels(LireDimension(dim1), LireDimension(dim2));
  const std::int64_t pixels = NbPixels > 0 ? NbPixels : 0;
  return {reunir, mode, dim1, dim2, NbPixels, reunir ? pixels : 3 * pixels, reunir ? 3 * pixels : pixels, Compter(NbPixels)};
}

Commande CommandeDe(const Consigne& consigne) { return {consigne.reunir ? "reunir-plans" : "separer-plans", {}}; }

Debut Commencer(const Consigne& consigne, Commande& commande, const std::string& nom) {
  auto tache = std::make_unique<Tache>();
  tache->nom = nom;
  tache->consigne = &consigne;
  tache->programme = commande.nom;
  tache->image = Decrire(nom, consigne.reunir);
  const Image& image = tache->image;
  tache->attendu = Attendre(image.noms, consigne.reunir, consigne.compte);
  const std::string ici = image.prefixe.empty() ? "." : image.prefixe;
  // The current directory cannot change under the batch, and needs no opening.
  if (image.prefixe.empty() || image.prefixe == "./") {
    tache->dossier = AT_FDCWD;
  } else {
    tache->dossierOuvert = Descripteur{open(ici.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (!tache->dossierOuvert) return {Refus(Erreur(ici, errno)), {}};
    tache->dossier = tache->dossierOuvert.fd();
  }
  // Decided first from what is there, then again once the depot is made and held.
  const Acces premier = consigne.mode == Mode::Lister ? Acces::Consulter : Acces::Tenir;
  for (const Acces acces : {premier, Acces::Creer}) {
    Ouverture ouverture = OuvrirDepot(tache->dossier, image.depot, acces);
    if (ouverture.etat == EtatDepot::Pris) return {Refus(nom + " est traite par un autre lot en ce moment"), {}};
    if (ouverture.etat == EtatDepot::Refuse) return {Refus(image.prefixe + ouverture.raison), {}};
    const bool la = ouverture.etat == EtatDepot::Tenu;
    tache->depot = std::move(ouverture.depot);
    Etat etat;
    etat.mode = consigne.mode;
    const Lieu lieu{consigne, image, tache->attendu, tache->dossier, la ? &tache->depot : nullptr};
    const std::string erreur = Constater(lieu, nom, etat);
    if (!erreur.empty()) return {Refus(erreur), {}};
    const Action action = Decider(etat);
    if (action == Action::Convertir && !Trouvee(commande))
      return {{Issue::Impossible, std::string(commande.nom) + " est introuvable dans PATH"}, {}};
    if (la || consigne.mode == Mode::Lister || !ABesoinDuDepot(action, consigne.mode))
      return Agir(action, std::move(tache), commande, etat);
  }
  return {Refus(Ici(image, image.depot) + " a disparu"), {}};
}

pid_t Pid(const Tache& tache) { return tache.processus.pid; }

const std::string& Nom(const Tache& tache) { return tache.nom; }

namespace {

// Where a report cut within a line comes from, when the runner can tell: a file-size
// limit or a full file system stops the command's writes, its message included.
std::string CauseDeLaCoupure(int rapport, std::int64_t taille) {
  rlimit limite;
  if (getrlimit(RLIMIT_FSIZE, &limite) == 0 && limite.rlim_cur != RLIM_INFINITY &&
      taille >= static_cast<std::int64_t>(limite.rlim_cur))
    return " : limite de taille des fichiers atteinte (" + std::to_string(limite.rlim_cur) + " octets)";
  struct statvfs place;
  // The space the command could still use: root's includes the reserved blocks.
  if (fstatvfs(rapport, &place) == 0) {
    const auto libres = static_cast<std::int64_t>(geteuid() == 0 ? place.f_bfree : place.f_bavail) *
                        static_cast<std::int64_t>(place.f_frsize);
    if (libres < (1 << 20))
      return " : plus de place sur le systeme de fichiers du depot (" + std::to_string(libres) + " octets libres)";
  }
  return {};
}

bool LigneDeProgres(const std::string& ligne) {
  return !ligne.empty() && ligne.find_first_not_of("0123456789") == std::string::npos;
}

// Why a conversion failed: its report's last line, or that the report is cut (within a
// line, or on a progress line when the command failed: it always says why it fails,
// unless it could not write it); and how the command ended, when not with status 0.
std::string Raison(const Tache& tache, int statut) {
  const FinDuRapport fin = LireLaFin(tache.rapport.fd());
  const bool sansMessage = WIFEXITED(statut) && WEXITSTATUS(statut) != 0 && LigneDeProgres(fin.derniereLigne);
  std::string raison;
  if (fin.taille == 0)
    raison = "le rapport est vide";
  else if (fin.coupe || sansMessage)
    raison = "le rapport est coupe apres \"" + fin.derniereLigne + "\"" + CauseDeLaCoupure(tache.rapport.fd(), fin.taille);
  else
    raison = fin.derniereLigne;
  if (statut != 0) return raison + " (" + DecrireFin(tache.programme, statut) + ")";
  return raison + " (" + tache.programme + " a fini sans le rapport d'une conversion complete)";
}

// The failed report is shown beside the image and kept in the depot, for the redo to
// know it; the results of a failed run are of no use.
Bilan Echouer(Tache& tache, int statut) {
  const Image& image = tache.image;
  Bilan bilan = Echec(Raison(tache, statut));
  bilan.converti = true;
  if (!Retirer(tache.depot, image.resultats))
    bilan.raison += " ; " + NonVide(image);
  if (!MontrerEchec(tache.dossier, image, tache.depot))
    bilan.raison += " ; " + Erreur(Ici(image, image.rapport), errno) + ", le rapport reste dans " +
                    Ici(image, image.depot + "/" + kRapport);
  return bilan;
}

}  // namespace

Bilan Achever(Tache& tache, int statut) {
  const Image& image = tache.image;
  const int dossier = tache.dossier;
  const int interne = tache.depot.dossier.fd();
  const std::string demarrage = EchecDuDemarrage(tache.processus, tache.programme);
  if (!demarrage.empty()) {
    // Nothing was converted: the depot goes, and no report is shown.
    const std::string erreur = Supprimer(dossier, image, tache.depot);
    return {Issue::Impossible, erreur.empty() ? demarrage : demarrage + " ; " + erreur};
  }
  struct stat vu;
  if (statut != 0 || fstat(tache.rapport.fd(), &vu) != 0 || !EstComplet(tache.rapport.fd(), vu, tache.attendu))
    return Echouer(tache, statut);
  if (renameat(interne, kRapport, interne, kRapportComplet) != 0)
    return Refus(ErreurDe(image, image.depot + "/" + kRapportComplet, errno));
  Bilan bilan = tache.consigne->mode == Mode::Garder ? Fait() : PlacerEtFinir(dossier, image, tache.depot);
  bilan.converti = true;
  return bilan;
}
