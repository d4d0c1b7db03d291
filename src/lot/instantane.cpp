#include "lot/instantane.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace {

// Below this many images in one directory, a lookup each costs less than its listing
// (measured: bench/README.md).
constexpr std::size_t kImagesPourLister = 256;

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
  Instantane instantane;
  while (const dirent* entree = readdir(flux))
    instantane.haches_.push_back(std::hash<std::string_view>{}(entree->d_name));
  closedir(flux);
  std::sort(instantane.haches_.begin(), instantane.haches_.end());
  return instantane;
}

bool Instantane::Absent(std::string_view nom) const {
  return !std::binary_search(haches_.begin(), haches_.end(), std::hash<std::string_view>{}(nom));
}

Instantanes::Instantanes(const Noms& noms, const std::vector<std::size_t>& rangs) {
  for (const std::size_t rang : rangs) ++dossiers_[std::string(Prefixe(noms[rang]))].images;
}

const Instantane* Instantanes::De(const std::string& prefixe, int dossier) {
  const auto trouve = dossiers_.find(prefixe);
  if (trouve == dossiers_.end() || trouve->second.images < kImagesPourLister) return nullptr;
  Dossier& d = trouve->second;
  if (!d.pris) {
    d.pris = true;
    d.instantane = Instantane::Prendre(dossier);
  }
  return d.instantane ? &*d.instantane : nullptr;
}
