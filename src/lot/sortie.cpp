/*
 * Collects text and sends it to standard output once 64 KiB are waiting or Vider is called.
 */
#include "lot/sortie.hpp"

#include <cerrno>
#include <unistd.h>

#include "planes/transfert.hpp"

namespace {

constexpr std::size_t kTaille = 1 << 16;

}  // namespace

void Sortie::Ecrire(std::string_view texte) {
  tampon_.append(texte);
  if (tampon_.size() >= kTaille) Vider();
}

bool Sortie::Vider() {
  // Cleared so that a failure that sets no errno is kept as EIO.
  errno = 0;
  if (erreur_ == 0 && !tampon_.empty() && !EcrireTout(STDOUT_FILENO, tampon_.data(), tampon_.size()))
    erreur_ = errno != 0 ? errno : EIO;
  tampon_.clear();
  errno = erreur_;
  return erreur_ == 0;
}
