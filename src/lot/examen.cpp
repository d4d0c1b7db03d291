#include "lot/examen.hpp"

#include <cerrno>
#include <fcntl.h>

bool MemeFichier(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

int Examiner(int dossier, const std::string& nom, struct stat& etat) {
  return fstatat(dossier, nom.c_str(), &etat, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}
