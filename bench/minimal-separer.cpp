// Minimal floor probe of separer-plans: NAME DIM1 DIM2 [PIXELS PER CHUNK]. Reads
// NAME.pic a chunk at a time, splits it with a plain loop, writes NAME.r, NAME.v and
// NAME.b, and makes the report's bytes by memset (minimal.hpp). Nothing else.

#include <fcntl.h>
#include <string>
#include <vector>

#include "minimal.hpp"

namespace {

void Separer(const unsigned char* __restrict entree, std::size_t pixels, unsigned char* __restrict r,
             unsigned char* __restrict v, unsigned char* __restrict b) {
  for (std::size_t i = 0; i < pixels; ++i) {
    r[i] = entree[3 * i];
    v[i] = entree[3 * i + 1];
    b[i] = entree[3 * i + 2];
  }
}

minimal::Texte texte;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) minimal::Echouer();
  minimal::AgrandirTube();
  const std::string nom = argv[1];
  const std::int64_t pixels = minimal::Pixels(argv);
  const std::size_t tranche = minimal::Tranche(argc, argv);
  const int entree = open((nom + ".pic").c_str(), O_RDONLY);
  int plans[3];
  const char* suffixes[] = {".r", ".v", ".b"};
  for (int i = 0; i < 3; ++i) plans[i] = open((nom + suffixes[i]).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (entree < 0 || plans[0] < 0 || plans[1] < 0 || plans[2] < 0) minimal::Echouer();
  std::vector<unsigned char> image(3 * tranche), r(tranche), v(tranche), b(tranche);
  for (std::int64_t faits = 0; faits < pixels;) {
    const std::size_t voulus = pixels - faits < std::int64_t(tranche) ? pixels - faits : tranche;
    const std::size_t lus = minimal::LireTout(entree, image.data(), 3 * voulus) / 3;
    Separer(image.data(), lus, r.data(), v.data(), b.data());
    minimal::EcrireTout(plans[0], r.data(), lus);
    minimal::EcrireTout(plans[1], v.data(), lus);
    minimal::EcrireTout(plans[2], b.data(), lus);
    texte.Ajouter(minimal::OctetsDesLignes(faits, faits + lus));
    faits += lus;
    if (lus < voulus) minimal::Echouer();
  }
  texte.Vider();
  for (int fd : plans)
    if (close(fd) != 0) minimal::Echouer();
  return 0;
}
