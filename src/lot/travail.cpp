#include "lot/travail.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <optional>
#include <vector>

#include "command/noms.hpp"
#include "command/ouverture.hpp"
#include "lot/depot.hpp"
#include "lot/lancement.hpp"
#include "lot/rapport.hpp"

namespace {

// In the depot: the report while the command runs or after it failed, then, once the
// command has ended with status 0 on its closing line, the report of a complete
// conversion, the one mark of a depot whose results may be put in place.
constexpr const char* kRapport = "rapport";
constexpr const char* kRapportComplet = "rapport.complet";

// One image's files, named relative to its directory, the same in the depot and beside
// the image; messages name them as the user did, with the directory part of NAME.
struct Image {
  std::string prefixe;  // NAME's directory part, with its slash
  std::string base;     // NAME without it: the generic name the command is given
  std::vector<std::string> entrees;
  std::vector<std::string> resultats;
  std::string rapport;  // BASE.log
  std::string depot;    // BASE.lot
  const char* programme;
};

std::optional<Image> Decrire(const Consigne& consigne, const std::string& nom) {
  const std::size_t barre = nom.rfind('/');
  Image image;
  image.prefixe = barre == std::string::npos ? "" : nom.substr(0, barre + 1);
  image.base = nom.substr(image.prefixe.size());
  if (image.base.empty() || image.base == "." || image.base == "..") return std::nullopt;
  const NomsFichiers noms = ConstruireNoms(image.base);
  const std::vector<std::string> plans{noms.NomResR, noms.NomResV, noms.NomResB};
  image.entrees = consigne.reunir ? plans : std::vector<std::string>{noms.NomFicIn};
  image.resultats = consigne.reunir ? std::vector<std::string>{noms.NomFicIn} : plans;
  image.rapport = image.base + ".log";
  image.depot = image.base + ".lot";
  image.programme = consigne.reunir ? "reunir-plans" : "separer-plans";
  return image;
}

Bilan Refus(std::string raison) { return {Issue::Refusee, std::move(raison)}; }
Bilan Echec(std::string raison) { return {Issue::Echouee, std::move(raison)}; }
Bilan Fait() { return {Issue::Complete, {}}; }
Bilan Pret() { return {Issue::Complete, {}, true}; }

std::string Erreur(const std::string& quoi) { return quoi + " : " + std::strerror(errno); }

enum class Rapport { Absent, Complet, Autre };

// The report beside the image: only the user's own regular file counts, and only its end
// is read.
Rapport EtatRapport(int dossier, const Image& image, std::string& raison) {
  const std::string nom = image.prefixe + image.rapport;
  Descripteur fd{openat(dossier, image.rapport.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (!fd && errno == ENOENT) return Rapport::Absent;
  struct stat etat;
  if (!fd || fstat(fd.fd(), &etat) != 0) {
    raison = Erreur(nom);
    return Rapport::Autre;
  }
  if (!S_ISREG(etat.st_mode) || etat.st_uid != geteuid()) {
    raison = nom + " n'est pas un fichier de l'utilisateur";
    return Rapport::Autre;
  }
  if (FinitParLaConversion(fd.fd())) return Rapport::Complet;
  raison = nom + " n'est pas le rapport d'une conversion complete ni d'un lot en cours";
  return Rapport::Autre;
}

// The mark of a complete conversion goes first: a depot whose removal was interrupted
// is never taken for one whose results are all there.
void Supprimer(int dossier, const Image& image, Depot& depot) {
  if (!Retirer(depot.dossier.fd(), {kRapportComplet}) || !SupprimerDepot(dossier, image.depot, depot))
    std::cerr << "lot-plans: " << Erreur(image.prefixe + image.depot + " n'a pu etre supprime") << '\n';
}

// Links the depot's `interne` to `externe` beside the image, unless `externe` already
// is that file. False, errno EEXIST, when the name is taken by another file.
bool Poser(int dossier, int depot, const char* interne, const std::string& externe) {
  struct stat dedans, dehors;
  if (!Examiner(depot, interne, dedans)) return false;
  if (Examiner(dossier, externe, dehors)) {
    errno = EEXIST;
    return MemeFichier(dedans, dehors);
  }
  return linkat(depot, interne, dossier, externe.c_str(), 0) == 0 || (errno == EEXIST && Poser(dossier, depot, interne, externe));
}

// Whether `externe` beside the image is the depot's `interne`.
bool Lie(int dossier, int depot, const char* interne, const std::string& externe) {
  struct stat dedans, dehors;
  return Examiner(depot, interne, dedans) && Examiner(dossier, externe, dehors) && MemeFichier(dedans, dehors);
}

// Whether the depot holds a complete conversion: its mark, and every result whole. A
// copy that came back cut short from another machine may hold the mark without them,
// or beside the results of a failed run made here.
bool ConversionComplete(const Consigne& consigne, int depot, const Image& image) {
  struct stat etat;
  if (!Examiner(depot, kRapportComplet, etat)) return false;
  const std::int64_t taille = consigne.reunir ? 3 * consigne.octetsPlan : consigne.octetsPlan;
  for (const std::string& resultat : image.resultats)
    if (!Examiner(depot, resultat, etat) || !S_ISREG(etat.st_mode) || etat.st_size != taille) return false;
  return true;
}

// Whether `externe` beside the image is taken by a file other than the depot's `interne`.
bool Occupe(int dossier, int depot, const char* interne, const std::string& externe) {
  struct stat etat;
  return Examiner(dossier, externe, etat) && !Lie(dossier, depot, interne, externe);
}

std::string RapportEtranger(const Image& image) {
  return image.prefixe + image.rapport + " existe deja et ne vient pas de ce lot";
}

// The depot holds a complete conversion: its results, then its report, go in place;
// none of them when a name is taken.
Bilan Placer(int dossier, const Image& image, Depot& depot) {
  const int interne = depot.dossier.fd();
  for (const std::string& resultat : image.resultats)
    if (Occupe(dossier, interne, resultat.c_str(), resultat)) return Echec(ExisteDeja(image.prefixe + resultat));
  // A failed report from an earlier run of this depot gives way to the complete one.
  const bool echecAffiche = Lie(dossier, interne, kRapport, image.rapport);
  if (!echecAffiche && Occupe(dossier, interne, kRapportComplet, image.rapport)) return Refus(RapportEtranger(image));
  for (const std::string& resultat : image.resultats) {
    if (Poser(dossier, interne, resultat.c_str(), resultat)) continue;
    if (errno == EEXIST) return Echec(ExisteDeja(image.prefixe + resultat));
    return Refus(Erreur(image.prefixe + resultat));
  }
  if (echecAffiche && unlinkat(dossier, image.rapport.c_str(), 0) != 0) return Refus(Erreur(image.prefixe + image.rapport));
  if (!Poser(dossier, interne, kRapportComplet, image.rapport))
    return Refus(errno == EEXIST ? RapportEtranger(image) : Erreur(image.prefixe + image.rapport));
  Supprimer(dossier, image, depot);
  return Fait();
}

// Wrong dimensions, the commonest batch mistake, convert only the first pixels.
void SignalerExcedent(const Consigne& consigne, int dossier, const Image& image) {
  const std::int64_t attendus = consigne.reunir ? consigne.octetsPlan : 3 * consigne.octetsPlan;
  for (const std::string& entree : image.entrees) {
    struct stat etat;
    if (fstatat(dossier, entree.c_str(), &etat, 0) == 0 && S_ISREG(etat.st_mode) && etat.st_size > attendus)
      std::cerr << "lot-plans: avertissement : " << image.prefixe << entree << " contient " << etat.st_size
                << " octets, plus que les " << attendus << " que " << consigne.dim1 << " x " << consigne.dim2
                << " font convertir\n";
  }
}

// Runs the command in the depot, emptied of what an earlier run left there.
Bilan Convertir(const Consigne& consigne, int dossier, const Image& image, Depot& depot) {
  const int interne = depot.dossier.fd();
  if (!ViderDepot(depot)) return Refus(Erreur(image.prefixe + image.depot + " n'a pu etre vide"));
  for (const std::string& entree : image.entrees)
    if (symlinkat(("../" + entree).c_str(), interne, entree.c_str()) != 0)
      return Refus(Erreur(image.prefixe + image.depot + "/" + entree));
  SignalerExcedent(consigne, dossier, image);
  // Read back for its end once the command is done.
  Descripteur rapport{openat(interne, kRapport, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)};
  if (!rapport) return Refus(Erreur(image.prefixe + image.depot + "/" + kRapport));
  const int statut = Lancer(image.programme, {image.base, consigne.dim1, consigne.dim2}, interne, rapport.fd());
  if (statut == -1) return Refus(Erreur(image.programme));
  if (statut == 0 && FinitParLaConversion(rapport.fd())) {
    if (renameat(interne, kRapport, interne, kRapportComplet) != 0)
      return Refus(Erreur(image.prefixe + image.depot + "/" + kRapportComplet));
    return consigne.garder ? Fait() : Placer(dossier, image, depot);
  }
  // The failed report is shown beside the image and kept in the depot, for the redo to
  // know it; the results of a failed run are of no use (any left are emptied with the
  // depot by the redo, and never carry the mark of a complete conversion).
  Retirer(interne, image.resultats);
  if (!Poser(dossier, interne, kRapport, image.rapport))
    std::cerr << "lot-plans: " << Erreur(image.prefixe + image.rapport) << '\n';
  const std::string ligne = DerniereLigne(rapport.fd());
  return Echec(ligne.empty() ? DecrireFin(image.programme, statut) : ligne);
}

Bilan Reprendre(const Consigne& consigne, int dossier, const Image& image, Depot& depot) {
  const int interne = depot.dossier.fd();
  if (ConversionComplete(consigne, interne, image)) return consigne.garder ? Fait() : Placer(dossier, image, depot);
  struct stat etat;
  std::string raison;
  const Rapport beside = EtatRapport(dossier, image, raison);
  const bool echecAffiche = Lie(dossier, interne, kRapport, image.rapport);
  const bool depotVierge = !Examiner(interne, kRapport, etat);
  if (beside != Rapport::Absent && !echecAffiche) {
    if (beside != Rapport::Complet || !depotVierge)
      return Refus(RapportEtranger(image));
    // Put in place by a batch stopped while it removed the depot.
    Supprimer(dossier, image, depot);
    return Fait();
  }
  for (const std::string& resultat : image.resultats) {
    if (!Examiner(dossier, resultat, etat)) continue;
    // Refused before anything is converted, as the command would; a depot made for
    // nothing does not stay.
    if (depotVierge) Supprimer(dossier, image, depot);
    return Echec(ExisteDeja(image.prefixe + resultat));
  }
  if (echecAffiche && unlinkat(dossier, image.rapport.c_str(), 0) != 0) return Refus(Erreur(image.prefixe + image.rapport));
  return Convertir(consigne, dossier, image, depot);
}

Descripteur OuvrirDossier(const Image& image) {
  return Descripteur{open(image.prefixe.empty() ? "." : image.prefixe.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
}

}  // namespace

Bilan Traiter(const Consigne& consigne, const std::string& nom) {
  const std::optional<Image> image = Decrire(consigne, nom);
  if (!image) return Refus(nom + " ne nomme pas une image");
  const Descripteur dossier = OuvrirDossier(*image);
  if (!dossier) return Refus(Erreur(image->prefixe.empty() ? "." : image->prefixe));
  Ouverture ouverture = OuvrirDepot(dossier.fd(), image->depot, false);
  if (ouverture.etat == EtatDepot::Absent) {
    std::string raison;
    switch (EtatRapport(dossier.fd(), *image, raison)) {
      case Rapport::Complet: return Fait();
      case Rapport::Autre: return Refus(raison);
      case Rapport::Absent: break;
    }
    // An input that is not there: refused as the command would, and no depot is made.
    for (const std::string& entree : image->entrees) {
      struct stat etat;
      if (fstatat(dossier.fd(), entree.c_str(), &etat, 0) != 0 || S_ISDIR(etat.st_mode))
        return Echec(LectureImpossible(image->prefixe + entree));
    }
    ouverture = OuvrirDepot(dossier.fd(), image->depot, true);
  }
  switch (ouverture.etat) {
    case EtatDepot::Tenu:
      if (!consigne.preparer) return Reprendre(consigne, dossier.fd(), *image, ouverture.depot);
      return ConversionComplete(consigne, ouverture.depot.dossier.fd(), *image) ? Fait() : Pret();
    case EtatDepot::Pris: return Refus(nom + " est traite par un autre lot en ce moment");
    case EtatDepot::Refuse: return Refus(image->prefixe + ouverture.raison);
    case EtatDepot::Absent: break;
  }
  return Refus(image->prefixe + image->depot + " a disparu");
}

bool AConvertir(const Consigne& consigne, const std::string& nom) {
  const std::optional<Image> image = Decrire(consigne, nom);
  if (!image) return false;
  const Descripteur dossier = OuvrirDossier(*image);
  if (!dossier) return false;
  Descripteur depot{openat(dossier.fd(), image->depot.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
  if (depot) return !ConversionComplete(consigne, depot.fd(), *image);
  std::string raison;
  return errno == ENOENT && EtatRapport(dossier.fd(), *image, raison) == Rapport::Absent;
}
