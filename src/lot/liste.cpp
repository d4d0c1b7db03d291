/*
 * Gathers the names of a batch in one buffer, picks one rank for each image, and shares those
 * ranks out in slices. A name is known by its rank, the order it was added in: Uniques returns
 * ranks, rising, and Trancher chooses among them by position. Uniques works on views into the
 * buffer of Noms, which a later Ajouter may move, so the names must not change while it runs.
 */
#include "lot/liste.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "lot/descripteur.hpp"
#include "lot/erreur.hpp"
#include "lot/octets.hpp"

namespace {

// Appends the whole content of `fd`; false, errno set, on a read error.
bool LireTout(int fd, std::string& contenu) {
  constexpr std::size_t kMorceau = 1 << 16;
  for (;;) {
    const std::size_t avant = contenu.size();
    contenu.resize(avant + kMorceau);
    const std::optional<std::size_t> n = Lire(fd, contenu.data() + avant, kMorceau, -1);
    contenu.resize(avant + n.value_or(0));
    if (!n) return false;
    // Lire gives fewer bytes than asked only at the end, so a short count ends the loop; a file of
    // exactly 65536 bytes takes a second round, which reads 0.
    if (*n < kMorceau) return true;
  }
}

// What an image is: its directory's device and inode, or, when its directory cannot be
// looked at, its spelling.
struct Identite {
  dev_t dev = 0;
  ino_t ino = 0;
  std::string_view reste;  // the base name, or the whole spelling

  bool operator==(const Identite& autre) const {
    return dev == autre.dev && ino == autre.ino && reste == autre.reste;
  }
  // Equal identities must hash alike, since Uniques compares only names with the same hash;
  // different ones may collide, and are then told apart by ==.
  std::size_t Hacher() const {
    const std::size_t h = std::hash<std::string_view>{}(reste);
    return h ^ (std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(dev) * 0x9E3779B97F4A7C15ULL ^ ino) + 0x9E3779B9 +
                (h << 6) + (h >> 2));
  }
};

struct Dossier {
  dev_t dev;
  ino_t ino;
  bool vu;
};

}  // namespace

void Noms::Ajouter(std::string_view nom) {
  debuts_.push_back(octets_.size());
  octets_.append(nom);
  octets_.push_back('\0');
}

std::string_view Noms::operator[](std::size_t i) const {
  const std::size_t debut = debuts_[i];
  // A name stops at the NUL before the next start, or at the buffer's last one. With "ab" and "c"
  // added, the starts are 0 and 3 in five bytes: the names span 0 to 2 and 3 to 4.
  const std::size_t fin = i + 1 < debuts_.size() ? debuts_[i + 1] - 1 : octets_.size() - 1;
  return std::string_view(octets_).substr(debut, fin - debut);
}

std::string Noms::Lire(const char* chemin, std::string_view suffixe) {
  const bool entree = std::string_view(chemin) == "-";
  const Descripteur fichier{entree ? -1 : open(chemin, O_RDONLY | O_NOCTTY | O_CLOEXEC)};
  if (!entree && !fichier) return Erreur(chemin, errno);
  std::string contenu;
  if (!LireTout(entree ? STDIN_FILENO : fichier.fd(), contenu)) return Erreur(entree ? "entree standard" : chemin, errno);
  if (contenu.find('\0') == std::string::npos && contenu.find('\n') != std::string::npos)
    return std::string(entree ? "l'entree standard" : chemin) +
           " ne separe pas les noms par des octets nuls (find -print0), mais par des sauts de ligne";
  const std::string_view tout(contenu);
  for (std::size_t debut = 0; debut < tout.size();) {
    std::size_t fin = tout.find('\0', debut);
    if (fin == std::string_view::npos) fin = tout.size();
    std::string_view nom = tout.substr(debut, fin - debut);
    // With the suffix .pic, "a.pic" becomes "a", while a bare ".pic" becomes empty and is skipped.
    if (nom.ends_with(suffixe)) nom.remove_suffix(suffixe.size());
    if (!nom.empty()) Ajouter(nom);
    debut = fin + 1;
  }
  return {};
}

std::vector<std::size_t> Uniques(const Noms& noms) {
  // Directories looked at once each, however many names they hold.
  std::unordered_map<std::string_view, Dossier> dossiers;
  auto identite = [&dossiers](std::string_view nom) {
    const std::size_t barre = nom.rfind('/');
    // The prefix keeps its slash, so "/x" is looked up in "/", and only a name without a slash in
    // ".".
    const std::string_view prefixe = barre == std::string_view::npos ? std::string_view() : nom.substr(0, barre + 1);
    auto [dossier, nouveau] = dossiers.try_emplace(prefixe, Dossier{0, 0, false});
    if (nouveau) {
      struct stat etat;
      const std::string chemin = prefixe.empty() ? "." : std::string(prefixe);
      if (stat(chemin.c_str(), &etat) == 0) dossier->second = {etat.st_dev, etat.st_ino, true};
    }
    const Dossier& d = dossier->second;
    return d.vu ? Identite{d.dev, d.ino, nom.substr(prefixe.size())} : Identite{0, 0, nom};
  };
  // Sorted by identity, each rank after the first of its identity is a spelling again.
  struct Cle {
    // The identity is not kept but worked out again when hashes meet, without another stat: its
    // directory is remembered.
    std::size_t hache, rang;
  };
  std::vector<Cle> cles;
  cles.reserve(noms.Nombre());
  for (std::size_t i = 0; i < noms.Nombre(); ++i) cles.push_back({identite(noms[i]).Hacher(), i});
  // Ties go by rank, so the spelling kept is the first given: of x, y and ./x, rank 2 is marked
  // and ranks 0 and 1 remain.
  std::sort(cles.begin(), cles.end(), [](const Cle& a, const Cle& b) { return std::tie(a.hache, a.rang) < std::tie(b.hache, b.rang); });
  std::vector<bool> double_(noms.Nombre(), false);
  for (std::size_t debut = 0; debut < cles.size();) {
    std::size_t fin = debut + 1;
    while (fin < cles.size() && cles[fin].hache == cles[debut].hache) ++fin;
    // The same hash: rarely more than one identity, each compared with those before it.
    for (std::size_t i = debut + 1; i < fin; ++i)
      for (std::size_t j = debut; j < i; ++j)
        if (!double_[cles[j].rang] && identite(noms[cles[i].rang]) == identite(noms[cles[j].rang])) {
          double_[cles[i].rang] = true;
          break;
        }
    debut = fin;
  }
  std::vector<std::size_t> rangs;
  for (std::size_t i = 0; i < noms.Nombre(); ++i)
    if (!double_[i]) rangs.push_back(i);
  return rangs;
}

std::vector<std::size_t> Trancher(std::vector<std::size_t> rangs, int tranche, int tranches) {
  // tranches must be at least 1, or the loop would not advance. Slice 1 of 3 over seven ranks
  // takes positions 1 and 4.
  std::vector<std::size_t> part;
  for (std::size_t i = static_cast<std::size_t>(tranche); i < rangs.size(); i += static_cast<std::size_t>(tranches))
    part.push_back(rangs[i]);
  return part;
}
