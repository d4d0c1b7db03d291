#pragma once

#include <string>
#include <vector>

// Names read from a file rather than the command line: any count of them, and any name,
// a line feed included, as find -print0 writes them.

// Appends to `noms` the names of the file `chemin` ("-": standard input), each ended by a
// NUL byte (the last may lack it), empty ones skipped; a name ending with `suffixe`, as
// find prints an input's name, is taken without it. An error in words when the file
// cannot be read, or holds no NUL byte but line feeds (a list of lines, which would
// split names); empty otherwise.
std::string LireLaListe(const char* chemin, const std::string& suffixe, std::vector<std::string>& noms);

// The names in their order, each once: a batch does an image once.
std::vector<std::string> SansDoublons(std::vector<std::string> noms);

// Slice `tranche` of `tranches`: the names whose rank i has i mod tranches == tranche, so
// that tasks given the same list and each its number share it out whole.
std::vector<std::string> Trancher(std::vector<std::string> noms, int tranche, int tranches);
