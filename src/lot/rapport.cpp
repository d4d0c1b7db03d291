/*
 * Works out what a complete conversion's report must hold, then compares an open report with it.
 * Decompter makes the part that depends only on the pixel count, and Prevoir joins it to an
 * image's own first lines. EstComplet picks the whole or the short form by file size, and reads
 * only the two ends of a whole one. EstCompletEnEntier also makes the progress lines again and
 * compares them block by block.
 */
#include "lot/rapport.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "command/messages.hpp"
#include "lot/octets.hpp"
#include "planes/progression.hpp"
#include "planes/textes.hpp"

namespace {

// Bytes [debut, debut + taille) of the file; fewer at its end, none when it cannot be read.
std::string LireDe(int fd, std::int64_t debut, std::int64_t taille) {
  std::string octets(static_cast<std::size_t>(taille), '\0');
  // A failed read leaves an empty string, which the callers' comparisons reject just as they do a
  // short one.
  octets.resize(Lire(fd, octets.data(), octets.size(), static_cast<off_t>(debut)).value_or(0));
  return octets;
}

bool EstLeRapportEntier(int fd, const RapportAttendu& attendu) {
  if (LireDe(fd, 0, static_cast<std::int64_t>(attendu.entete.size())) != attendu.entete) return false;
  // The closing line, whole: after a line feed.
  const auto longueur = static_cast<std::int64_t>(kLigneDeFin.size()) + 1;
  // The offset comes from the expected size, not the file's: bytes beyond it would go unseen, so
  // the size must be checked beforehand, as EstComplet does.
  const std::string fin = LireDe(fd, attendu.taille - longueur, longueur);
  // Size first: front() on an empty string is undefined.
  return fin.size() == static_cast<std::size_t>(longueur) && fin.front() == '\n' &&
         std::string_view(fin).substr(1) == kLigneDeFin;
}

}  // namespace

Decompte Decompter(std::int32_t NbPixels) {
  const std::string pluriel = NbPixels > 1 ? "s" : "";
  // For 3 pixels: "3 lignes de progression omises, de 0 a 2". For 0 the line is empty, which makes
  // Prevoir leave the short form empty too.
  const std::string omises = NbPixels > 0 ? "lot-plans : " + std::to_string(NbPixels) + " ligne" + pluriel +
                                                " de progression omise" + pluriel + ", de 0 a " +
                                                std::to_string(NbPixels - 1) + "\n"
                                          : "";
  return {LigneDuCompte(NbPixels), OctetsDuProgres(NbPixels) + static_cast<std::int64_t>(kLigneDeFin.size()), omises,
          NbPixels};
}

RapportAttendu Prevoir(const NomsFichiers& noms, bool reunir, const Decompte& decompte) {
  RapportAttendu attendu;
  attendu.entete = LigneDuNom(noms);
  attendu.entete += reunir ? LignesDeLaReunion(noms) : LignesDeLaSeparation(noms);
  attendu.entete += decompte.ligne;
  attendu.taille = static_cast<std::int64_t>(attendu.entete.size()) + decompte.suite;
  if (!decompte.omises.empty()) attendu.court = attendu.entete + decompte.omises + std::string(kLigneDeFin);
  return attendu;
}

bool EstComplet(int fd, const struct stat& etat, const RapportAttendu& attendu) {
  if (!S_ISREG(etat.st_mode)) return false;
  if (etat.st_size == attendu.taille) return EstLeRapportEntier(fd, attendu);
  const auto court = static_cast<std::int64_t>(attendu.court.size());
  // Without the test on 0, an empty file would pass for the short form of a report that has none.
  return court > 0 && etat.st_size == court && LireDe(fd, 0, court) == attendu.court;
}

bool EstComplet(int fd, const RapportAttendu& attendu) {
  struct stat etat;
  return fstat(fd, &etat) == 0 && EstComplet(fd, etat, attendu);
}

bool EstCompletEnEntier(int fd, const RapportAttendu& attendu, const Decompte& decompte) {
  // Made once for each of the runner's threads: zeroing them for each image cost more
  // than a small report.
  thread_local const auto progression = std::make_unique<Progression>();
  thread_local const auto prevu = std::make_unique<char[]>(kPlaceRequise);
  thread_local const auto lu = std::make_unique<char[]>(kTailleMaxBloc);
  // From the first line, the layers made again as they are needed.
  progression->suivante = 0;
  progression->bloc = -1;
  progression->largeur = 0;
  auto position = static_cast<off_t>(attendu.entete.size());
  // Ends only because EcrireLignes moves `suivante` forward.
  while (progression->suivante < decompte.NbPixels) {
    const char* fin = EcrireLignes(*progression, decompte.NbPixels, prevu.get());
    const auto taille = static_cast<std::size_t>(fin - prevu.get());
    if (Lire(fd, lu.get(), taille, position) != taille || std::memcmp(lu.get(), prevu.get(), taille) != 0) return false;
    position += static_cast<off_t>(taille);
  }
  // The loop skipped the first lines, counting only their length, so they are compared here with
  // the closing line.
  return EstLeRapportEntier(fd, attendu);
}
