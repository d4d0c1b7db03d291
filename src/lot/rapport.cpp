#include "lot/rapport.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace {

constexpr std::string_view kFin = "Fin de la conversion\n";
// Enough for any line the commands print but the generic name's, which is cut at its start.
constexpr off_t kFinLue = 4096;

// The last `taille` bytes at most; empty when they cannot be read.
std::string LireLaFin(int fd, off_t taille) {
  struct stat etat;
  if (fstat(fd, &etat) != 0) return {};
  const off_t debut = std::max<off_t>(0, etat.st_size - taille);
  std::string octets(static_cast<std::size_t>(etat.st_size - debut), '\0');
  std::size_t lus = 0;
  while (lus < octets.size()) {
    const ssize_t n = pread(fd, octets.data() + lus, octets.size() - lus, debut + static_cast<off_t>(lus));
    if (n <= 0) break;
    lus += static_cast<std::size_t>(n);
  }
  octets.resize(lus);
  return octets;
}

}  // namespace

bool FinitParLaConversion(int fd) { return LireLaFin(fd, kFin.size()) == kFin; }

std::string DerniereLigne(int fd) {
  std::string fin = LireLaFin(fd, kFinLue);
  if (!fin.empty() && fin.back() == '\n') fin.pop_back();
  const std::size_t saut = fin.rfind('\n');
  return saut == std::string::npos ? fin : fin.substr(saut + 1);
}
