#include "lot/comparaison.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "lot/descripteur.hpp"
#include "lot/octets.hpp"
#include "planes/desentrelacement.hpp"

namespace {

constexpr std::int64_t kPixelsParTranche = 1 << 16;

struct Fichiers {
  std::vector<Descripteur> fds;
  bool ouverts = true;
};

// Inputs are followed through a link, as the commands open them; results never are.
Fichiers Ouvrir(int dossier, const std::vector<std::string>& noms, int suivre) {
  Fichiers fichiers;
  for (const std::string& nom : noms) {
    fichiers.fds.emplace_back(openat(dossier, nom.c_str(), O_RDONLY | suivre | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fichiers.fds.back()) fichiers.ouverts = false;
  }
  return fichiers;
}

// Reads exactly `taille` bytes at `position`: 1, 0 when the file is shorter, -1 on error.
int LireTout(const Descripteur& fd, unsigned char* tampon, std::size_t taille, off_t position) {
  const std::optional<std::size_t> lus = Lire(fd.fd(), tampon, taille, position);
  if (!lus) return -1;
  return *lus == taille ? 1 : 0;
}

}  // namespace

std::optional<std::size_t> EntreeDifferente(int dossierEntrees, int dossierResultats, const Image& image, bool reunir,
                                            std::int64_t pixels) {
  const Fichiers entrees = Ouvrir(dossierEntrees, image.entrees, 0);
  const Fichiers resultats = Ouvrir(dossierResultats, image.resultats, O_NOFOLLOW);
  if (!entrees.ouverts || !resultats.ouverts) return std::nullopt;
  // The interleaved file (the input of a split, the result of a join) and the planes:
  // split either way, and compared plane by plane, which names the plane of a join
  // that changed.
  const Descripteur& image3 = reunir ? resultats.fds[0] : entrees.fds[0];
  const std::vector<Descripteur>& plans = reunir ? entrees.fds : resultats.fds;
  const auto changee = [reunir](std::size_t plan) { return reunir ? plan : 0; };
  // Each of the runner's threads has its own, made at its first use.
  thread_local std::vector<unsigned char> pixels3(3 * kPixelsParTranche), calcule(3 * kPixelsParTranche),
      lus(3 * kPixelsParTranche);
  for (std::int64_t fait = 0; fait < pixels;) {
    const auto n = static_cast<std::size_t>(std::min(kPixelsParTranche, pixels - fait));
    int etat = LireTout(image3, pixels3.data(), 3 * n, static_cast<off_t>(3 * fait));
    if (etat < 0) return std::nullopt;
    // Cut since it was looked at: the interleaved file is the one that changed.
    if (etat == 0) return 0;
    Desentrelacer(pixels3.data(), n, calcule.data(), calcule.data() + n, calcule.data() + 2 * n);
    for (std::size_t p = 0; p < 3; ++p) {
      etat = LireTout(plans[p], lus.data(), n, static_cast<off_t>(fait));
      if (etat < 0) return std::nullopt;
      if (etat == 0 || std::memcmp(calcule.data() + p * n, lus.data(), n) != 0) return changee(p);
    }
    fait += static_cast<std::int64_t>(n);
  }
  return kToutes;
}
