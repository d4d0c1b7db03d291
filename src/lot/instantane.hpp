#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lot/liste.hpp"

// The names a directory held when first looked at, kept as hashes: what -n, which
// changes nothing, asks of the many images of one directory (five names each, most not
// there yet) is answered without a lookup each. A name it does not hold is absent; any
// other is looked at as usual.
class Instantane {
 public:
  // Nothing when the directory cannot be listed.
  static std::optional<Instantane> Prendre(int dossier);
  bool Absent(std::string_view nom) const;

 private:
  // The slot holding `hache`, or the empty one where it would go.
  const std::size_t* Case(std::size_t hache) const;
  std::size_t* Case(std::size_t hache);
  // The names' hashes, in a table open-addressed by the hash itself (0: an empty slot):
  // one or two memory reads a name, where a sorted list of a million took twenty.
  std::vector<std::size_t> table_;
};

// The snapshots of a batch: one for each directory where it names many images, taken
// when the first of them is looked at.
class Instantanes {
 public:
  Instantanes(const Noms& noms, const std::vector<std::size_t>& rangs);
  // For an image whose directory part is `prefixe`, open on `dossier`; null when its
  // directory holds too few of the batch's images to pay for a listing.
  const Instantane* De(const std::string& prefixe, int dossier);

 private:
  struct Dossier {
    std::size_t images = 0;
    bool pris = false;
    std::optional<Instantane> instantane;
  };
  std::unordered_map<std::string, Dossier> dossiers_;
};
