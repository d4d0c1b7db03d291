#pragma once

#include <string>
#include <string_view>

// Standard output, buffered, with a sticky error (the first failed write is kept, and
// nothing more is sent): the names -n and -p list, the help and the version.
class Sortie {
 public:
  void Ecrire(std::string_view texte);
  // Sends out what is buffered; false, errno set to the first failed write's error,
  // when any write failed.
  bool Vider();
  // A write has failed: nothing written after it would reach the reader.
  bool EnErreur() const { return erreur_ != 0; }

 private:
  std::string tampon_;
  int erreur_ = 0;
};
