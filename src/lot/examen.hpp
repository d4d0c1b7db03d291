#pragma once

#include <sys/stat.h>

#include <string>

// Looking at a name, never through a link: what both the depot and the names beside an
// image are checked with.

// Same file: same device and inode.
bool MemeFichier(const struct stat& a, const struct stat& b);

// fstatat without following a link: 0, or the error (ENOENT: nothing of that name).
int Examiner(int dossier, const std::string& nom, struct stat& etat);
