#include "lot/liste.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <unordered_set>

#include "lot/descripteur.hpp"
#include "lot/erreur.hpp"
#include "lot/octets.hpp"

namespace {

// The whole content of `fd`; false, errno set, on a read error.
bool LireTout(int fd, std::string& contenu) {
  char tampon[1 << 16];
  for (;;) {
    const std::optional<std::size_t> n = Lire(fd, tampon, sizeof tampon, -1);
    if (!n) return false;
    if (*n == 0) return true;
    contenu.append(tampon, *n);
  }
}

}  // namespace

std::string LireLaListe(const char* chemin, const std::string& suffixe, std::vector<std::string>& noms) {
  const bool entree = std::string(chemin) == "-";
  const Descripteur fichier{entree ? -1 : open(chemin, O_RDONLY | O_NOCTTY | O_CLOEXEC)};
  if (!entree && !fichier) return Erreur(chemin, errno);
  std::string contenu;
  if (!LireTout(entree ? STDIN_FILENO : fichier.fd(), contenu)) return Erreur(entree ? "entree standard" : chemin, errno);
  if (contenu.find('\0') == std::string::npos && contenu.find('\n') != std::string::npos)
    return std::string(entree ? "l'entree standard" : chemin) +
           " ne separe pas les noms par des octets nuls (find -print0), mais par des sauts de ligne";
  for (std::size_t debut = 0; debut < contenu.size();) {
    std::size_t fin = contenu.find('\0', debut);
    if (fin == std::string::npos) fin = contenu.size();
    std::string nom = contenu.substr(debut, fin - debut);
    if (!nom.empty()) {
      if (nom.ends_with(suffixe)) nom.resize(nom.size() - suffixe.size());
      noms.push_back(std::move(nom));
    }
    debut = fin + 1;
  }
  return {};
}

std::vector<std::string> Trancher(std::vector<std::string> noms, int tranche, int tranches) {
  std::vector<std::string> part;
  for (std::size_t i = static_cast<std::size_t>(tranche); i < noms.size(); i += static_cast<std::size_t>(tranches))
    part.push_back(std::move(noms[i]));
  return part;
}

std::vector<std::string> SansDoublons(std::vector<std::string> noms) {
  std::unordered_set<std::string> vus;
  vus.reserve(noms.size());
  std::vector<std::string> uniques;
  for (std::string& nom : noms)
    if (vus.insert(nom).second) uniques.push_back(std::move(nom));
  return uniques;
}
