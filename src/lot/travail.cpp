#include "lot/travail.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command/messages.hpp"
#include "lot/citation.hpp"
#include "lot/court.hpp"
#include "lot/decision.hpp"
#include "lot/depot.hpp"
#include "lot/echec.hpp"
#include "lot/erreur.hpp"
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
  const Instantane* instantane = nullptr;  // with -n, what that directory held
  Depot depot;
  Descripteur rapport;
  std::vector<struct stat> entrees;  // as they were when the conversion was decided
  pid_t pid = -1;
};

void TacheFinie::operator()(Tache* tache) const { delete tache; }

namespace {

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

Bilan PlacerEtFinir(int dossier, const Image& image, Depot& depot, const RapportAttendu& attendu) {
  Bilan bilan = Placer(dossier, image, depot, attendu);
  if (bilan.issue != Issue::Complete) return bilan;
  return Finir(dossier, image, depot);
}

// Makes the depot ready for the command: emptied of what an earlier run left there, the
// failed report shown beside the image removed first (emptied, the depot would no
// longer tell it for its own).
Debut Preparer(std::unique_ptr<Tache> tache) {
  const Image& image = tache->image;
  const int interne = tache->depot.dossier.fd();
  if (!tache->depot.neuf && !RetirerRapportEchoue(tache->dossier, image, tache->depot))
    return {Refus(ErreurDe(image, image.rapport, errno)), {}};
  if (!tache->depot.neuf && !ViderDepot(tache->depot)) return {Refus(NonVide(image)), {}};
  for (const std::string& entree : image.entrees)
    if (symlinkat(("../" + entree).c_str(), interne, entree.c_str()) != 0)
      return {Refus(ErreurDe(image, image.depot + "/" + entree, errno)), {}};
  // Read back, for its end, once the command is done.
  tache->rapport = Descripteur{openat(interne, kRapport, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)};
  if (!tache->rapport) return {Refus(ErreurDe(image, image.depot + "/" + kRapport, errno)), {}};
  return {Fait(), TacheEnCours{tache.release()}};
}

Debut Agir(Decision decision, std::unique_ptr<Tache> tache, const Commande& commande) {
  const Image& image = tache->image;
  const int dossier = tache->dossier;
  switch (decision.action) {
    case Action::Rien: return {Fait(), {}};
    case Action::FinirLeRetrait: return {Finir(dossier, image, tache->depot), {}};
    case Action::Placer:
      if (decision.redater) utimensat(tache->depot.dossier.fd(), kRapportComplet, nullptr, AT_SYMLINK_NOFOLLOW);
      return {PlacerEtFinir(dossier, image, tache->depot, tache->attendu), {}};
    case Action::Echouer: return {std::move(decision.bilan), {}};
    case Action::Impossible:
      return {{Issue::Impossible, std::string(commande.nom) + " est introuvable dans PATH"}, {}};
    case Action::Lister: {
      Bilan bilan = Fait();
      bilan.liste = true;
      return {bilan, {}};
    }
    case Action::Convertir: break;
  }
  tache->entrees = std::move(decision.entrees);
  return Preparer(std::move(tache));
}

bool Trouvee(const Commande& commande) { return !commande.chemin.empty(); }

// The image NAME, its directory open (its snapshot taken, when asked and worth it);
// nothing, `refus` saying why, when it cannot be.
std::unique_ptr<Tache> Decouvrir(const Consigne& consigne, const char* programme, const std::string& nom, Bilan& refus,
                                 Instantanes* instantanes = nullptr) {
  auto tache = std::make_unique<Tache>();
  tache->nom = nom;
  tache->consigne = &consigne;
  tache->programme = programme;
  tache->image = Decrire(nom, consigne.reunir);
  const Image& image = tache->image;
  tache->attendu = Prevoir(image.noms, consigne.reunir, consigne.decompte);
  // The current directory cannot change under the batch, and needs no opening.
  if (image.prefixe.empty() || image.prefixe == "./") {
    tache->dossier = AT_FDCWD;
    if (instantanes) tache->instantane = instantanes->De(image.prefixe, tache->dossier);
    return tache;
  }
  tache->dossierOuvert = Descripteur{open(image.prefixe.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (!tache->dossierOuvert) {
    // No directory, no input: as the command would say it (a list made before a
    // directory was renamed).
    const bool absent = errno == ENOENT || errno == ENOTDIR;
    refus = absent ? Echec(LectureImpossible(Ici(image, image.entrees.front()))) : Refus(Erreur(Citer(image.prefixe), errno));
    return nullptr;
  }
  tache->dossier = tache->dossierOuvert.fd();
  if (instantanes) tache->instantane = instantanes->De(image.prefixe, tache->dossier);
  return tache;
}

// The depot opened so; false, `refus` saying why, when it is refused or another batch
// holds it.
bool OuvrirLeDepot(Tache& tache, Acces acces, Bilan& refus) {
  if (acces == Acces::Consulter && tache.instantane && tache.instantane->Absent(tache.image.depot)) return true;
  Ouverture ouverture = OuvrirDepot(tache.dossier, tache.image, acces);
  if (ouverture.etat == EtatDepot::Pris) refus = Refus(Citer(tache.nom) + " est traite par un autre lot en ce moment");
  if (ouverture.etat == EtatDepot::Refuse) refus = Refus(ouverture.raison);
  if (ouverture.etat == EtatDepot::Pris || ouverture.etat == EtatDepot::Refuse) return false;
  tache.depot = std::move(ouverture.depot);
  return true;
}

Lieu LieuDe(const Tache& tache) {
  return {*tache.consigne, tache.nom, tache.image, tache.attendu, tache.dossier,
          tache.depot.dossier ? &tache.depot : nullptr, tache.instantane};
}

Decision DeciderIci(const Tache& tache) { return Decider(LieuDe(tache)); }

// Neither a depot nor a report: nothing of the image can be complete.
bool Nouvelle(const Tache& tache) {
  struct stat vu;
  return !tache.depot.dossier && Examiner(tache.dossier, tache.image.rapport, vu) == ENOENT;
}

}  // namespace

Commande CommandeDe(const Consigne& consigne) {
  const char* nom = consigne.reunir ? "reunir-plans" : "separer-plans";
  return {nom, consigne.mode == Mode::Lister ? std::string() : Trouver(nom)};
}

Debut Commencer(const Consigne& consigne, const Commande& commande, const std::string& nom,
                Instantanes* instantanes) {
  Bilan refus;
  std::unique_ptr<Tache> tache = Decouvrir(consigne, commande.nom, nom, refus, instantanes);
  if (!tache) return {std::move(refus), {}};
  // With -n only looked at, and nothing is made.
  if (!OuvrirLeDepot(*tache, consigne.mode == Mode::Lister ? Acces::Consulter : Acces::Tenir, refus))
    return {std::move(refus), {}};
  const bool seraFaite = consigne.mode == Mode::Preparer || (consigne.mode != Mode::Lister && Trouvee(commande));
  if (seraFaite && Nouvelle(*tache)) {
    // A new image is decided once, its depot made and held; but inputs that fail it
    // fail it before, no depot made. What else would fail it is looked at once the
    // depot is held, and the depot removed again.
    if (std::optional<Bilan> faute = EntreesFautives(LieuDe(*tache))) return {std::move(*faute), {}};
    if (!OuvrirLeDepot(*tache, Acces::Creer, refus)) return {std::move(refus), {}};
    Decision decision = DeciderIci(*tache);
    if (decision.action == Action::Echouer && tache->depot.neuf) {
      const std::string erreur = Supprimer(tache->dossier, tache->image, tache->depot);
      if (!erreur.empty()) decision.bilan.raison += " ; " + erreur;
    }
    return Agir(std::move(decision), std::move(tache), commande);
  }
  Decision decision = DeciderIci(*tache);
  // A depot to make is decided again once made and held: another batch may have worked
  // on the image meanwhile.
  if (!tache->depot.dossier && consigne.mode != Mode::Lister && ABesoinDuDepot(decision.action, consigne.mode)) {
    if (decision.action == Action::Convertir && !Trouvee(commande))
      return Agir({Action::Impossible, {}, false, {}}, std::move(tache), commande);
    if (!OuvrirLeDepot(*tache, Acces::Creer, refus)) return {std::move(refus), {}};
    decision = DeciderIci(*tache);
  }
  if (decision.action == Action::Convertir && !Trouvee(commande)) decision.action = Action::Impossible;
  return Agir(std::move(decision), std::move(tache), commande);
}

bool EstComplete(const Consigne& consigne, const std::string& nom) {
  Bilan refus;
  std::unique_ptr<Tache> tache = Decouvrir(consigne, "", nom, refus);
  return tache && OuvrirLeDepot(*tache, Acces::Consulter, refus) && DeciderIci(*tache).complete;
}

// Nothing was converted when the command cannot be started: the depot goes, and no
// report is shown.
Debut Demarrer(TacheEnCours tache, const Commande& commande, bool autres) {
  const Image& image = tache->image;
  const Consigne& consigne = *tache->consigne;
  const Lancement lancement = Lancer(commande.chemin, commande.nom, {image.base, consigne.dim1, consigne.dim2},
                                     tache->depot.dossier.fd(), tache->rapport.fd());
  if (lancement.pid > 0) {
    tache->pid = lancement.pid;
    return {Fait(), std::move(tache)};
  }
  if (lancement.erreur == EAGAIN && autres) return {Fait(), std::move(tache), true};
  Bilan bilan = lancement.echec.empty() ? Refus(Erreur(std::string(commande.nom), lancement.erreur))
                                        : Bilan{Issue::Impossible, lancement.echec};
  // No process to be had, with none of the batch's running: so for every image after.
  if (lancement.erreur == EAGAIN) bilan.manque = bilan.raison;
  const std::string erreur = Supprimer(tache->dossier, image, tache->depot);
  if (!erreur.empty()) bilan.raison += " ; " + erreur;
  return {std::move(bilan), {}};
}


void Renoncer(TacheEnCours tache) { Supprimer(tache->dossier, tache->image, tache->depot); }

pid_t Pid(const Tache& tache) { return tache.pid; }

const std::string& Nom(const Tache& tache) { return tache.nom; }

namespace {

// The first input that is no longer as it was when the conversion was decided, or
// nothing: one replaced or written meanwhile would leave results of a picture that is
// no longer there.
const std::string* EntreeChangee(const Tache& tache) {
  for (std::size_t i = 0; i < tache.entrees.size(); ++i) {
    struct stat vu {};
    if (fstatat(tache.dossier, tache.image.entrees[i].c_str(), &vu, 0) != 0) vu = {};
    if (!Inchange(vu, tache.entrees[i])) return &tache.image.entrees[i];
  }
  return nullptr;
}

// The failed report is shown beside the image and kept in the depot, for the redo to
// know it; the results of a failed run are of no use. Why, when not the command's.
Bilan Echouer(Tache& tache, int statut, std::string pourquoi = {}) {
  const Image& image = tache.image;
  const EchecDeLaConversion echec = RaisonDeLEchec(tache.rapport.fd(), tache.depot.dossier.fd(), statut, tache.programme);
  Bilan bilan = Echec(pourquoi.empty() ? echec.raison : pourquoi);
  if (pourquoi.empty()) bilan.manque = echec.cause;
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
  if (const std::string* changee = statut == 0 ? EntreeChangee(tache) : nullptr)
    return Echouer(tache, statut, Ici(image, *changee) + " a change pendant sa conversion");
  if (statut != 0 || !EstComplet(tache.rapport.fd(), tache.attendu)) return Echouer(tache, statut);
  const Consigne& consigne = *tache.consigne;
  if (consigne.court && !tache.attendu.court.empty()) {
    switch (Raccourcir(tache.depot, tache.rapport.fd(), tache.attendu, consigne.decompte)) {
      case Raccourci::Fait: break;
      case Raccourci::RapportFaux: return Echouer(tache, statut);
      case Raccourci::Impossible: return Refus(ErreurDe(image, image.depot + "/" + kRapportCourt, errno));
    }
  } else if (renameat(interne, kRapport, interne, kRapportComplet) != 0) {
    return Refus(ErreurDe(image, image.depot + "/" + kRapportComplet, errno));
  }
  Bilan bilan = consigne.mode == Mode::Garder ? Fait() : PlacerEtFinir(dossier, image, tache.depot, tache.attendu);
  bilan.converti = true;
  return bilan;
}
