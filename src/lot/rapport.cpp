#include "lot/rapport.hpp"

#include <string_view>

#include "command/messages.hpp"
#include "lot/octets.hpp"
#include "planes/textes.hpp"

namespace {

// Bytes [debut, debut + taille) of the file; fewer at its end, none when it cannot be read.
std::string LireDe(int fd, std::int64_t debut, std::int64_t taille) {
  std::string octets(static_cast<std::size_t>(taille), '\0');
  octets.resize(Lire(fd, octets.data(), octets.size(), static_cast<off_t>(debut)).value_or(0));
  return octets;
}

}  // namespace

Decompte Decompter(std::int32_t NbPixels) {
  return {LigneDuCompte(NbPixels), OctetsDuProgres(NbPixels) + static_cast<std::int64_t>(kLigneDeFin.size())};
}

RapportAttendu Prevoir(const NomsFichiers& noms, bool reunir, const Decompte& decompte) {
  RapportAttendu attendu;
  attendu.entete = LigneDuNom(noms);
  attendu.entete += reunir ? LignesDeLaReunion(noms) : LignesDeLaSeparation(noms);
  attendu.entete += decompte.ligne;
  attendu.taille = static_cast<std::int64_t>(attendu.entete.size()) + decompte.suite;
  return attendu;
}

bool EstComplet(int fd, const struct stat& etat, const RapportAttendu& attendu) {
  if (!S_ISREG(etat.st_mode) || etat.st_size != attendu.taille) return false;
  if (LireDe(fd, 0, static_cast<std::int64_t>(attendu.entete.size())) != attendu.entete) return false;
  // The closing line, whole: after a line feed.
  const auto longueur = static_cast<std::int64_t>(kLigneDeFin.size()) + 1;
  const std::string fin = LireDe(fd, attendu.taille - longueur, longueur);
  return fin.size() == static_cast<std::size_t>(longueur) && fin.front() == '\n' && std::string_view(fin).substr(1) == kLigneDeFin;
}

bool EstComplet(int fd, const RapportAttendu& attendu) {
  struct stat etat;
  return fstat(fd, &etat) == 0 && EstComplet(fd, etat, attendu);
}
