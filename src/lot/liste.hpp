#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The names of a batch, given as operands or read from files: any count of them, and
// any name, a line feed included, as find -print0 writes them. Held in one buffer, each
// ended by a NUL byte, with where each begins: a million names take little more than
// their bytes.
class Noms {
 public:
  void Ajouter(std::string_view nom);
  std::size_t Nombre() const { return debuts_.size(); }
  std::string_view operator[](std::size_t i) const;

  // Appends the names of the file `chemin` ("-": standard input), each ended by a NUL
  // byte (the last may lack it), empty ones skipped; a name ending with `suffixe`, as
  // find prints an input's name, is taken without it. An error in words when the file
  // cannot be read, or holds no NUL byte but line feeds (a list of lines, which would
  // split names); empty otherwise.
  std::string Lire(const char* chemin, std::string_view suffixe);

 private:
  std::string octets_;
  std::vector<std::size_t> debuts_;
};

// The ranks of the names in their order, each image once, whatever its spelling
// (./x, x, sub//x, /path/to/x): a batch does an image once. An image is its directory
// (its device and inode) and its base name; a name whose directory cannot be looked at
// is its spelling.
std::vector<std::size_t> Uniques(const Noms& noms);

// Slice `tranche` of `tranches`: the ranks whose position i has i mod tranches ==
// tranche, so that tasks given the same list and each its number share it out whole.
std::vector<std::size_t> Trancher(std::vector<std::size_t> rangs, int tranche, int tranches);
