/*
 * Tells whether a name was missing from a directory when it was listed, from a hash table of its
 * entries, in place of one lookup per name. Instantanes first counts the images of each directory;
 * De then lists a directory with enough of them, at its first request.
 */
#include "lot/instantane.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// Below this many images in one directory, a lookup each costs less than its listing
// (measured: bench/README.md).
constexpr std::size_t kImagesPourLister = 256;

// Never 0, which marks an empty slot.
std::size_t Hacher(std::string_view nom) {
  const std::size_t hache = std::hash<std::string_view>{}(nom);
  return hache != 0 ? hache : 1;
}

std::string_view Prefixe(std::string_view nom) {
  const std::size_t barre = nom.rfind('/');
  return barre == std::string_view::npos ? std::string_view() : nom.substr(0, barre + 1);
}

}  // namespace

std::optional<Instantane> Instantane::Prendre(int dossier) {
  const int copie = openat(dossier, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* flux = copie >= 0 ? fdopendir(copie) : nullptr;
  if (!flux) {
    if (copie >= 0) close(copie);
    return std::nullopt;
  }
  std::vector<std::size_t> haches;
  while (const dirent* entree = readdir(flux)) haches.push_back(Hacher(entree->d_name));
  closedir(flux);
  Instantane instantane;
  // A power of two, so that the mask in Case works, and at least twice the entries, so that a
  // probe always meets an empty slot: 5 entries give 16 slots.
  std::size_t taille = 2;
  while (taille < 2 * haches.size()) taille *= 2;
  instantane.table_.assign(taille, 0);
  for (const std::size_t hache : haches) *instantane.Case(hache) = hache;
  return instantane;
}

std::size_t* Instantane::Case(std::size_t hache) {
  return const_cast<std::size_t*>(std::as_const(*this).Case(hache));
}

const std::size_t* Instantane::Case(std::size_t hache) const {
  const std::size_t masque = table_.size() - 1;
  std::size_t i = hache & masque;
  while (table_[i] != 0 && table_[i] != hache) i = (i + 1) & masque;
  return &table_[i];
}

// Only hashes are kept: a collision can make a missing name look present, never a recorded one
// look absent.
bool Instantane::Absent(std::string_view nom) const { return *Case(Hacher(nom)) == 0; }

Instantanes::Instantanes(const Noms& noms, const std::vector<std::size_t>& rangs) {
  for (const std::size_t rang : rangs) ++dossiers_[std::string(Prefixe(noms[rang]))].images;
}

const Instantane* Instantanes::De(const std::string& prefixe, int dossier) {
  const auto trouve = dossiers_.find(prefixe);
  if (trouve == dossiers_.end() || trouve->second.images < kImagesPourLister) return nullptr;
  Dossier& d = trouve->second;
  if (!d.pris) {
    // Set before the listing, so that one that fails is not tried again: later calls return
    // nullptr.
    d.pris = true;
    d.instantane = Instantane::Prendre(dossier);
  }
  return d.instantane ? &*d.instantane : nullptr;
}
