#include "lot/echec.hpp"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lot/octets.hpp"

namespace {

// Enough for any line the commands print but the generic name's, which is cut at its start.
constexpr std::int64_t kFinLue = 4096;

// Where a report cut within a line comes from, when the runner can tell: a file-size
// limit or a full file system stops the command's writes, its message included.
std::string CauseDeLaCoupure(int rapport, std::int64_t taille) {
  rlimit limite;
  if (getrlimit(RLIMIT_FSIZE, &limite) == 0 && limite.rlim_cur != RLIM_INFINITY &&
      taille >= static_cast<std::int64_t>(limite.rlim_cur))
    return " : limite de taille des fichiers atteinte (" + std::to_string(limite.rlim_cur) + " octets)";
  struct statvfs place;
  // The space the command could still use: root's includes the reserved blocks.
  if (fstatvfs(rapport, &place) == 0) {
    const auto libres = static_cast<std::int64_t>(geteuid() == 0 ? place.f_bfree : place.f_bavail) *
                        static_cast<std::int64_t>(place.f_frsize);
    if (libres < (1 << 20))
      return " : plus de place sur le systeme de fichiers du depot (" + std::to_string(libres) + " octets libres)";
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

std::string RaisonDeLEchec(int rapport, int statut, const char* programme) {
  const FinDuRapport fin = LireLaFin(rapport);
  const bool sansMessage = WIFEXITED(statut) && WEXITSTATUS(statut) != 0 && LigneDeProgres(fin.derniereLigne);
  std::string raison;
  if (fin.taille == 0)
    raison = "le rapport est vide";
  else if (fin.coupe || sansMessage)
    raison = "le rapport est coupe apres \"" + fin.derniereLigne + "\"" + CauseDeLaCoupure(rapport, fin.taille);
  else
    raison = fin.derniereLigne;
  if (statut != 0) return raison + " (" + DecrireFin(programme, statut) + ")";
  return raison + " (" + programme + " a fini sans le rapport d'une conversion complete)";
}
