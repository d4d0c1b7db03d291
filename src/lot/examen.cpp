/*
 * Looks names up without following links and compares files by their status. Designe builds on
 * Examiner for the lookup and on MemeFichier for identity.
 */
#include "lot/examen.hpp"

#include <cerrno>
#include <fcntl.h>

bool MemeFichier(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool Inchange(const struct stat& a, const struct stat& b) {
  auto meme = [](const timespec& x, const timespec& y) { return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec; };
  // The change time counts too: a rewrite that then restores the modification time still moves it.
  return MemeFichier(a, b) && a.st_size == b.st_size && meme(a.st_mtim, b.st_mtim) && meme(a.st_ctim, b.st_ctim);
}

int Examiner(int dossier, const std::string& nom, struct stat& etat) {
  return fstatat(dossier, nom.c_str(), &etat, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

Nomme Designe(int dossier, const std::string& nom, const struct stat& fichier, struct stat* vu) {
  struct stat etat;
  const int erreur = Examiner(dossier, nom, etat);
  if (erreur == ENOENT) return Nomme::Rien;
  if (erreur != 0) {
    // Examiner returns its error, while Inconnu promises it in errno.
    errno = erreur;
    return Nomme::Inconnu;
  }
  if (vu) *vu = etat;
  return MemeFichier(etat, fichier) ? Nomme::LeFichier : Nomme::UnAutre;
}
