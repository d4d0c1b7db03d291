#include "lot/rapport.hpp"

#include <cerrno>
#include <unistd.h>

#include <string_view>

#include "command/messages.hpp"
#include "planes/textes.hpp"

namespace {

// Enough for any line the commands print but the generic name's, which is cut at its start.
constexpr std::int64_t kFinLue = 4096;

// Bytes [debut, debut + taille) of the file; fewer at its end, none when it cannot be read.
std::string Lire(int fd, std::int64_t debut, std::int64_t taille) {
  std::string octets(static_cast<std::size_t>(taille), '\0');
  std::size_t lus = 0;
  while (lus < octets.size()) {
    const ssize_t n = pread(fd, octets.data() + lus, octets.size() - lus, debut + static_cast<off_t>(lus));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    lus += static_cast<std::size_t>(n);
  }
  octets.resize(lus);
  return octets;
}

}  // namespace

Compte Compter(std::int32_t NbPixels) {
  return {LigneDuCompte(NbPixels), OctetsDuProgres(NbPixels) + static_cast<std::int64_t>(kLigneDeFin.size())};
}

RapportAttendu Attendre(const NomsFichiers& noms, bool reunir, const Compte& compte) {
  RapportAttendu attendu;
  attendu.entete = LigneDuNom(noms);
  attendu.entete += reunir ? LignesDeLaReunion(noms) : LignesDeLaSeparation(noms);
  attendu.entete += compte.ligne;
  attendu.taille = static_cast<std::int64_t>(attendu.entete.size()) + compte.suite;
  return attendu;
}

bool EstComplet(int fd, const struct stat& etat, const RapportAttendu& attendu) {
  if (!S_ISREG(etat.st_mode) || etat.st_size != attendu.taille) return false;
  if (Lire(fd, 0, static_cast<std::int64_t>(attendu.entete.size())) != attendu.entete) return false;
  // The closing line, whole: after a line feed.
  const auto longueur = static_cast<std::int64_t>(kLigneDeFin.size()) + 1;
  const std::string fin = Lire(fd, attendu.taille - longueur, longueur);
  return fin.front() == '\n' && std::string_view(fin).substr(1) == kLigneDeFin;
}

FinDuRapport LireLaFin(int fd) {
  struct stat etat;
  if (fstat(fd, &etat) != 0) return {{}, true, 0};
  const std::int64_t debut = etat.st_size > kFinLue ? etat.st_size - kFinLue : 0;
  std::string fin = Lire(fd, debut, etat.st_size - debut);
  const bool coupe = fin.empty() || fin.back() != '\n';
  if (!coupe) fin.pop_back();
  const std::size_t saut = fin.rfind('\n');
  return {saut == std::string::npos ? fin : fin.substr(saut + 1), coupe, etat.st_size};
}
