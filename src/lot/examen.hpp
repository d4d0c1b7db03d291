#pragma once

#include <sys/stat.h>

#include <string>

// Looking at a name, never through a link: what both the depot and the names beside an
// image are checked with.

// Same file: same device and inode.
bool MemeFichier(const struct stat& a, const struct stat& b);

// The same file, unchanged: same device, inode and size, and neither its content nor its
// status changed (modification and change times).
bool Inchange(const struct stat& a, const struct stat& b);

// fstatat without following a link: 0, or the error (ENOENT: nothing of that name).
int Examiner(int dossier, const std::string& nom, struct stat& etat);

// What `nom` under `dossier` names, next to the file whose status is `fichier`: that
// file, another (its status left in `vu` when asked), nothing, or what cannot be known
// (errno set).
enum class Nomme { LeFichier, UnAutre, Rien, Inconnu };
Nomme Designe(int dossier, const std::string& nom, const struct stat& fichier, struct stat* vu = nullptr);
