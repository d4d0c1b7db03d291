/*
 * Replaces a depot's full report by the short one, written under a temporary name and then
 * renamed, each step taken only if those before it succeeded.
 */
#include "lot/court.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "planes/transfert.hpp"

Raccourci Raccourcir(const Depot& depot, int rapport, const RapportAttendu& attendu, const Decompte& decompte) {
  if (!EstCompletEnEntier(rapport, attendu, decompte)) return Raccourci::RapportFaux;
  const int interne = depot.dossier.fd();
  int numero = 0;
  // Made as the commands make their files: 0666 less the umask.
  const int fd = openat(interne, kRapportCourt, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    numero = errno;
  } else {
    // Cleared so that a failed write that sets no errno is reported as EIO, not as an older error.
    errno = 0;
    if (!EcrireTout(fd, attendu.court.data(), attendu.court.size())) numero = errno != 0 ? errno : EIO;
    if (close(fd) != 0 && numero == 0) numero = errno;
  }
  if (numero == 0 && renameat(interne, kRapportCourt, interne, kRapportComplet) != 0) numero = errno;
  // Removed last: a failure before this leaves the full report in place.
  if (numero == 0 && unlinkat(interne, kRapport, 0) != 0) numero = errno;
  errno = numero;
  return numero == 0 ? Raccourci::Fait : Raccourci::Impossible;
}
