#include "lot/placement.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "command/messages.hpp"
#include "lot/erreur.hpp"
#include "lot/octets.hpp"

namespace {

enum class Pose { Posee, DejaLa, Identique, Differente, Erreur };

// Whether `externe` beside the image is the depot's `interne`; nothing, errno set, when
// that cannot be known.
std::optional<bool> EstDuDepot(int dossier, const std::string& externe, const Depot& depot, const char* interne) {
  struct stat dedans;
  const int erreur = Examiner(depot.dossier.fd(), interne, dedans);
  if (erreur == ENOENT) return false;
  if (erreur != 0) {
    errno = erreur;
    return std::nullopt;
  }
  const Nomme nomme = Designe(dossier, externe, dedans);
  if (nomme == Nomme::Inconnu) return std::nullopt;
  return nomme == Nomme::LeFichier;
}

// Removes `externe` when it is the depot's `interne`: the one way the runner removes a
// name beside an image. True when removed or not that file.
bool RetirerSiDuDepot(int dossier, const std::string& externe, const Depot& depot, const char* interne) {
  const std::optional<bool> du = EstDuDepot(dossier, externe, depot, interne);
  if (!du || !*du) return du.has_value();
  return unlinkat(dossier, externe.c_str(), 0) == 0 || errno == ENOENT;
}

// Whether the regular files `a` under `dossierA` and `b` under `dossierB` hold the
// same bytes, links never followed; nothing, errno set, when they cannot be read.
std::optional<bool> MemesOctets(int dossierA, const std::string& a, int dossierB, const std::string& b) {
  constexpr int kDrapeaux = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const Descripteur fa{openat(dossierA, a.c_str(), kDrapeaux)};
  const Descripteur fb{openat(dossierB, b.c_str(), kDrapeaux)};
  struct stat ea, eb;
  if (!fa || !fb || fstat(fa.fd(), &ea) != 0 || fstat(fb.fd(), &eb) != 0) return std::nullopt;
  if (!S_ISREG(ea.st_mode) || !S_ISREG(eb.st_mode) || ea.st_size != eb.st_size) return false;
  // Each of the runner's threads has its own, on the heap: a thread's stack is small.
  thread_local std::vector<char> tamponA(1 << 16), tamponB(1 << 16);
  for (off_t lus = 0; lus < ea.st_size;) {
    const std::size_t voulus = static_cast<std::size_t>(std::min<off_t>(ea.st_size - lus, tamponA.size()));
    const std::optional<std::size_t> na = Lire(fa.fd(), tamponA.data(), voulus, lus);
    const std::optional<std::size_t> nb = na ? Lire(fb.fd(), tamponB.data(), voulus, lus) : std::nullopt;
    if (!nb) return std::nullopt;
    // Shorter than its size said: it changed meanwhile, and is not the conversion.
    if (*na != voulus || *nb != voulus) return false;
    if (std::char_traits<char>::compare(tamponA.data(), tamponB.data(), voulus) != 0) return false;
    lus += static_cast<off_t>(voulus);
  }
  return true;
}

// Whether `externe` beside the image, whose status was `vu`, is still that file and the
// report of a complete conversion of it, whole or short.
bool RapportComplet(int dossier, const std::string& externe, const struct stat& vu, const RapportAttendu& attendu) {
  const Descripteur fd{openat(dossier, externe.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  struct stat ouvert;
  return fd && fstat(fd.fd(), &ouvert) == 0 && MemeFichier(ouvert, vu) && EstComplet(fd.fd(), ouvert, attendu);
}

// Links the depot's `interne` to `externe`, or tells what holds that name. For the
// report (`attendu` given), the depot's failed report gives way, and only a file of the
// user's own can count as in place, be it the report in its other form (whole or
// short): any other is never trusted.
Pose PoserUn(int dossier, const Depot& depot, const std::string& interne, const std::string& externe,
             const RapportAttendu* attendu) {
  const bool rapport = attendu != nullptr;
  const int fd = depot.dossier.fd();
  for (;;) {
    if (linkat(fd, interne.c_str(), dossier, externe.c_str(), 0) == 0) return Pose::Posee;
    if (errno != EEXIST) return Pose::Erreur;
    struct stat dedans, dehors;
    const int erreur = Examiner(fd, interne, dedans);
    if (erreur != 0) {
      errno = erreur;
      return Pose::Erreur;
    }
    switch (Designe(dossier, externe, dedans, &dehors)) {
      case Nomme::LeFichier: return Pose::DejaLa;
      case Nomme::Rien: continue;  // removed meanwhile
      case Nomme::Inconnu: return Pose::Erreur;
      case Nomme::UnAutre: break;
    }
    if (rapport) {
      const std::optional<bool> echoue = EstDuDepot(dossier, externe, depot, kRapport);
      if (!echoue) return Pose::Erreur;
      if (*echoue) {
        if (unlinkat(dossier, externe.c_str(), 0) != 0 && errno != ENOENT) return Pose::Erreur;
        continue;
      }
    }
    const bool aLui = !rapport || dehors.st_uid == geteuid();
    if (!S_ISREG(dehors.st_mode) || !aLui) return Pose::Differente;
    if (rapport && RapportComplet(dossier, externe, dehors, *attendu)) return Pose::Identique;
    if (dehors.st_size != dedans.st_size) return Pose::Differente;
    const std::optional<bool> memes = MemesOctets(dossier, externe, fd, interne);
    if (!memes) return Pose::Erreur;
    return *memes ? Pose::Identique : Pose::Differente;
  }
}

// Removes the names this placing linked to the depot's files; what cannot be, in words.
std::string Defaire(int dossier, const Image& image, const Depot& depot,
                    const std::vector<std::pair<std::string, std::string>>& poses) {
  std::string reste;
  for (const auto& [interne, externe] : poses)
    if (!RetirerSiDuDepot(dossier, externe, depot, interne.c_str()))
      reste += " ; " + Erreur(Ici(image, externe) + " n'a pu etre retire", errno);
  return reste;
}

}  // namespace

std::string Differe(const Image& image, const std::string& fichier) {
  return ExisteDeja(Ici(image, fichier)) + "et differe de la conversion";
}

Bilan Placer(int dossier, const Image& image, const Depot& depot, const RapportAttendu& attendu) {
  std::vector<std::pair<std::string, std::string>> noms;
  for (const std::string& resultat : image.resultats) noms.emplace_back(resultat, resultat);
  noms.emplace_back(kRapportComplet, image.rapport);
  // All or none: a name that cannot be had undoes the links made before it.
  std::vector<std::pair<std::string, std::string>> poses;
  for (const auto& [interne, externe] : noms) {
    switch (PoserUn(dossier, depot, interne, externe, externe == image.rapport ? &attendu : nullptr)) {
      case Pose::Posee:
      case Pose::DejaLa: poses.emplace_back(interne, externe); break;
      case Pose::Identique: break;
      case Pose::Differente:
        return Echec(Differe(image, externe) + Defaire(dossier, image, depot, poses));
      case Pose::Erreur: {
        const std::string erreur = ErreurDe(image, externe, errno);
        return Refus(erreur + Defaire(dossier, image, depot, poses));
      }
    }
  }
  return Fait();
}

bool RetirerRapportEchoue(int dossier, const Image& image, const Depot& depot) {
  return RetirerSiDuDepot(dossier, image.rapport, depot, kRapport);
}

bool MontrerEchec(int dossier, const Image& image, const Depot& depot) {
  return linkat(depot.dossier.fd(), kRapport, dossier, image.rapport.c_str(), 0) == 0;
}
