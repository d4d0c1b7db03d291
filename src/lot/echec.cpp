#include "lot/echec.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lot/citation.hpp"
#include "lot/octets.hpp"
#include "planes/textes.hpp"
#include "planes/transfert.hpp"

namespace {

// Enough for any line the commands print but the generic name's, which is cut at its start.
constexpr std::int64_t kFinLue = 4096;

// Whether a file of one block can still be written in the depot: a quota reached (which
// the free space does not show) or a full file system refuse it, whoever asks.
int Sonder(int depot) {
  constexpr const char* kSonde = "sonde";
  static const char bloc[4096] = {};
  const int fd = openat(depot, kSonde, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  errno = 0;
  int erreur = EcrireTout(fd, bloc, sizeof bloc) ? 0 : (errno != 0 ? errno : EIO);
  if (close(fd) != 0 && erreur == 0) erreur = errno;
  unlinkat(depot, kSonde, 0);
  return erreur;
}

// Why the command could not write, when the runner can tell: a file-size limit, a full
// file system or a quota reached stops its writes, its message included.
std::string CauseDuManque(int rapport, int depot, std::int64_t taille) {
  rlimit limite;
  if (getrlimit(RLIMIT_FSIZE, &limite) == 0 && limite.rlim_cur != RLIM_INFINITY &&
      taille >= static_cast<std::int64_t>(limite.rlim_cur))
    return "limite de taille des fichiers atteinte (" + std::to_string(limite.rlim_cur) + " octets)";
  const int sonde = Sonder(depot);
  if (sonde == EDQUOT) return "quota de disque atteint sur le systeme de fichiers du depot";
  struct statvfs place;
  // The space the command could still use: root's includes the reserved blocks.
  if (fstatvfs(rapport, &place) == 0) {
    const auto libres = static_cast<std::int64_t>(geteuid() == 0 ? place.f_bfree : place.f_bavail) *
                        static_cast<std::int64_t>(place.f_frsize);
    if (libres < (1 << 20) || sonde == ENOSPC)
      return "plus de place sur le systeme de fichiers du depot (" + std::to_string(libres) + " octets libres)";
  }
  return {};
}

bool LigneDeProgres(const std::string& ligne) {
  return !ligne.empty() && ligne.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

FinDuRapport LireLaFin(int fd) {
  struct stat etat;
  if (fstat(fd, &etat) != 0) return {{}, true, 0};
  const std::int64_t debut = etat.st_size > kFinLue ? etat.st_size - kFinLue : 0;
  std::string fin(static_cast<std::size_t>(etat.st_size - debut), '\0');
  fin.resize(Lire(fd, fin.data(), fin.size(), static_cast<off_t>(debut)).value_or(0));
  const bool coupe = fin.empty() || fin.back() != '\n';
  if (!coupe) fin.pop_back();
  const std::size_t saut = fin.rfind('\n');
  return {saut == std::string::npos ? fin : fin.substr(saut + 1), coupe, etat.st_size};
}

std::string DecrireFin(const char* programme, int statut) {
  if (WIFSIGNALED(statut)) return std::string(programme) + " tue par le signal " + std::to_string(WTERMSIG(statut));
  return std::string(programme) + " termine avec le statut " + std::to_string(WEXITSTATUS(statut));
}

EchecDeLaConversion RaisonDeLEchec(int rapport, int depot, int statut, const char* programme) {
  const FinDuRapport fin = LireLaFin(rapport);
  const bool sansMessage = WIFEXITED(statut) && WEXITSTATUS(statut) != 0 && LigneDeProgres(fin.derniereLigne);
  EchecDeLaConversion echec;
  // The command says it could not write a plane, without why.
  const bool ecriture = fin.derniereLigne.starts_with(kEchecDEcriture);
  std::string cause;
  // Looked for only when the command failed of itself: killed, it was stopped by other means.
  const bool echouee = WIFEXITED(statut) && WEXITSTATUS(statut) != 0;
  if (echouee && (fin.taille == 0 || fin.coupe || sansMessage || ecriture)) {
    cause = CauseDuManque(rapport, depot, fin.taille);
    echec.manque = !cause.empty();
  }
  if (fin.taille == 0)
    echec.raison = "le rapport est vide";
  else if (fin.coupe || sansMessage)
    echec.raison = "le rapport est coupe apres " + Entre(fin.derniereLigne);
  else
    echec.raison = Citer(fin.derniereLigne);
  if (echec.manque) echec.raison += " : " + cause;
  echec.cause = cause;
  if (statut != 0) {
    echec.raison += " (" + DecrireFin(programme, statut) + ")";
  } else {
    echec.raison += std::string(" (") + programme + " a fini sans le rapport d'une conversion complete)";
  }
  return echec;
}
