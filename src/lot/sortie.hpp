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

 private:
  std::string tampon_;
  int erreur_ = 0;
};
