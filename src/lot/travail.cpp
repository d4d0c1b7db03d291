#include "lot/travail.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "lot/decision.hpp"
#include "lot/depot.hpp"
#include "lot/echec.hpp"
#include "lot/erreur.hpp"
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

std::string ErreurDe(const Image& image, const std::string& fichier, int numero) {
  return Erreur(Ici(image, fichier), numero);
}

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

Debut Agir(Decision decision, std::unique_ptr<Tache> tache, const Commande& commande) {
  const Image& image = tache->image;
  const int dossier = tache->dossier;
  switch (decision.action) {
    case Action::Rien: return {Fait(), {}};
    case Action::FinirLeRetrait: return {Finir(dossier, image, tache->depot), {}};
    case Action::Placer: return {PlacerEtFinir(dossier, image, tache->depot), {}};
    case Action::Echouer: return {std::move(decision.bilan), {}};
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

// What the depot, as it was opened, tells of the image: refused, or taken by another
// batch, or, held or absent, nothing.
std::optional<Bilan> RefusDuDepot(const Ouverture& ouverture, const Tache& tache) {
  if (ouverture.etat == EtatDepot::Pris) return Refus(tache.nom + " est traite par un autre lot en ce moment");
  if (ouverture.etat == EtatDepot::Refuse) return Refus(tache.image.prefixe + ouverture.raison);
  return std::nullopt;
}

Decision DeciderIci(const Tache& tache) {
  const Lieu lieu{*tache.consigne, tache.nom, tache.image, tache.attendu, tache.dossier,
                  tache.depot.dossier ? &tache.depot : nullptr};
  return Decider(lieu);
}

}  // namespace

Commande CommandeDe(const Consigne& consigne) { return {consigne.reunir ? "reunir-plans" : "separer-plans", {}}; }

Debut Commencer(const Consigne& consigne, Commande& commande, const std::string& nom) {
  auto tache = std::make_unique<Tache>();
  tache->nom = nom;
  tache->consigne = &consigne;
  tache->programme = commande.nom;
  tache->image = Decrire(nom, consigne.reunir);
  const Image& image = tache->image;
  tache->attendu = Prevoir(image.noms, consigne.reunir, consigne.decompte);
  // The current directory cannot change under the batch, and needs no opening.
  if (image.prefixe.empty() || image.prefixe == "./") {
    tache->dossier = AT_FDCWD;
  } else {
    tache->dossierOuvert = Descripteur{open(image.prefixe.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (!tache->dossierOuvert) return {Refus(Erreur(image.prefixe, errno)), {}};
    tache->dossier = tache->dossierOuvert.fd();
  }
  auto impossible = [&commande] {
    return Debut{{Issue::Impossible, std::string(commande.nom) + " est introuvable dans PATH"}, {}};
  };
  // Decided from what is there; with -n only looked at, and nothing is made.
  Ouverture ouverture = OuvrirDepot(tache->dossier, image.depot, consigne.mode == Mode::Lister ? Acces::Consulter : Acces::Tenir);
  if (std::optional<Bilan> refus = RefusDuDepot(ouverture, *tache)) return {std::move(*refus), {}};
  tache->depot = std::move(ouverture.depot);
  Decision decision = DeciderIci(*tache);
  if (decision.action == Action::Convertir && !Trouvee(commande)) return impossible();
  // A depot to make is decided again once made and held: another batch may have worked
  // on the image meanwhile.
  if (!tache->depot.dossier && consigne.mode != Mode::Lister && ABesoinDuDepot(decision.action, consigne.mode)) {
    ouverture = OuvrirDepot(tache->dossier, image.depot, Acces::Creer);
    if (std::optional<Bilan> refus = RefusDuDepot(ouverture, *tache)) return {std::move(*refus), {}};
    tache->depot = std::move(ouverture.depot);
    decision = DeciderIci(*tache);
  }
  return Agir(std::move(decision), std::move(tache), commande);
}

pid_t Pid(const Tache& tache) { return tache.processus.pid; }

const std::string& Nom(const Tache& tache) { return tache.nom; }

namespace {

// The failed report is shown beside the image and kept in the depot, for the redo to
// know it; the results of a failed run are of no use.
Bilan Echouer(Tache& tache, int statut) {
  const Image& image = tache.image;
  Bilan bilan = Echec(RaisonDeLEchec(tache.rapport.fd(), statut, tache.programme));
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
  if (statut != 0 || !EstComplet(tache.rapport.fd(), tache.attendu)) return Echouer(tache, statut);
  if (renameat(interne, kRapport, interne, kRapportComplet) != 0)
    return Refus(ErreurDe(image, image.depot + "/" + kRapportComplet, errno));
  Bilan bilan = tache.consigne->mode == Mode::Garder ? Fait() : PlacerEtFinir(dossier, image, tache.depot);
  bilan.converti = true;
  return bilan;
}
