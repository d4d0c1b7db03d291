#include "lot/placement.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <vector>

#include "command/messages.hpp"

namespace {

enum class Pose { Posee, DejaLa, Identique, Differente, Erreur };

// Whether `externe` beside the image is the depot's `interne`: 1, 0, or -1 with errno set.
int EstDuDepot(int dossier, const std::string& externe, const Depot& depot, const char* interne) {
  struct stat dehors, dedans;
  int erreur = Examiner(dossier, externe, dehors);
  if (erreur == 0) erreur = Examiner(depot.dossier.fd(), interne, dedans);
  if (erreur == ENOENT) return 0;
  if (erreur != 0) {
    errno = erreur;
    return -1;
  }
  return MemeFichier(dehors, dedans) ? 1 : 0;
}

// Removes `externe` when it is the depot's `interne`: the one way the runner removes a
// name beside an image. True when removed or not that file.
bool RetirerSiDuDepot(int dossier, const std::string& externe, const Depot& depot, const char* interne) {
  const int du = EstDuDepot(dossier, externe, depot, interne);
  if (du <= 0) return du == 0;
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
  static std::array<char, 1 << 16> tamponA, tamponB;
  for (off_t lus = 0; lus < ea.st_size;) {
    const ssize_t n = pread(fa.fd(), tamponA.data(), tamponA.size(), lus);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    // Shorter than its size said: it changed meanwhile, and is not the conversion.
    if (n == 0) return false;
    for (ssize_t m = 0; m < n;) {
      const ssize_t k = pread(fb.fd(), tamponB.data() + m, static_cast<std::size_t>(n - m), lus + m);
      if (k < 0 && errno == EINTR) continue;
      if (k < 0) return std::nullopt;
      if (k == 0) return false;
      m += k;
    }
    if (std::char_traits<char>::compare(tamponA.data(), tamponB.data(), static_cast<std::size_t>(n)) != 0) return false;
    lus += n;
  }
  return true;
}

// Links the depot's `interne` to `externe`, or tells what holds that name. For the
// report, the depot's failed report gives way, and only a file of the user's own can
// count as in place: any other is never trusted.
Pose PoserUn(int dossier, const Depot& depot, const std::string& interne, const std::string& externe, bool rapport) {
  const int fd = depot.dossier.fd();
  for (;;) {
    if (linkat(fd, interne.c_str(), dossier, externe.c_str(), 0) == 0) return Pose::Posee;
    if (errno != EEXIST) return Pose::Erreur;
    struct stat dehors, dedans;
    const int erreur = Examiner(dossier, externe, dehors);
    if (erreur == ENOENT) continue;  // removed meanwhile
    if (erreur != 0 || Examiner(fd, interne, dedans) != 0) {
      errno = erreur != 0 ? erreur : errno;
      return Pose::Erreur;
    }
    if (MemeFichier(dehors, dedans)) return Pose::DejaLa;
    if (rapport) {
      const int echoue = EstDuDepot(dossier, externe, depot, kRapport);
      if (echoue < 0) return Pose::Erreur;
      if (echoue == 1) {
        if (unlinkat(dossier, externe.c_str(), 0) != 0 && errno != ENOENT) return Pose::Erreur;
        continue;
      }
    }
    const bool aLui = !rapport || dehors.st_uid == geteuid();
    if (!S_ISREG(dehors.st_mode) || !aLui || dehors.st_size != dedans.st_size) return Pose::Differente;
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

Bilan Placer(int dossier, const Image& image, const Depot& depot) {
  std::vector<std::pair<std::string, std::string>> noms;
  for (const std::string& resultat : image.resultats) noms.emplace_back(resultat, resultat);
  noms.emplace_back(kRapportComplet, image.rapport);
  // All or none: a name that cannot be had undoes the links made before it.
  std::vector<std::pair<std::string, std::string>> poses;
  for (const auto& [interne, externe] : noms) {
    switch (PoserUn(dossier, depot, interne, externe, externe == image.rapport)) {
      case Pose::Posee:
      case Pose::DejaLa: poses.emplace_back(interne, externe); break;
      case Pose::Identique: break;
      case Pose::Differente:
        return Echec(Differe(image, externe) + Defaire(dossier, image, depot, poses));
      case Pose::Erreur: {
        const std::string erreur = Erreur(Ici(image, externe), errno);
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
