// Minimal floor probe of reunir-plans: NAME DIM1 DIM2 [PIXELS PER CHUNK]. Reads NAME.r,
// NAME.v and NAME.b a chunk at a time, interleaves them with a plain loop, writes
// NAME.pic, and makes the report's bytes by memset (minimal.hpp). Nothing else.

#include <fcntl.h>
#include <string>
#include <vector>

#include "minimal.hpp"

namespace {

void Entrelacer(const unsigned char* __restrict r, const unsigned char* __restrict v,
                const unsigned char* __restrict b, std::size_t pixels, unsigned char* __restrict sortie) {
  for (std::size_t i = 0; i < pixels; ++i) {
    sortie[3 * i] = r[i];
    sortie[3 * i + 1] = v[i];
    sortie[3 * i + 2] = b[i];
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
  int plans[3];
  const char* suffixes[] = {".r", ".v", ".b"};
  for (int i = 0; i < 3; ++i) plans[i] = open((nom + suffixes[i]).c_str(), O_RDONLY);
  const int image = open((nom + ".pic").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (image < 0 || plans[0] < 0 || plans[1] < 0 || plans[2] < 0) minimal::Echouer();
  std::vector<unsigned char> sortie(3 * tranche), r(tranche), v(tranche), b(tranche);
  for (std::int64_t faits = 0; faits < pixels;) {
    const std::size_t voulus = pixels - faits < std::int64_t(tranche) ? pixels - faits : tranche;
    if (minimal::LireTout(plans[0], r.data(), voulus) < voulus || minimal::LireTout(plans[1], v.data(), voulus) < voulus ||
        minimal::LireTout(plans[2], b.data(), voulus) < voulus)
      minimal::Echouer();
    Entrelacer(r.data(), v.data(), b.data(), voulus, sortie.data());
    minimal::EcrireTout(image, sortie.data(), 3 * voulus);
    texte.Ajouter(minimal::OctetsDesLignes(faits, faits + voulus));
    faits += voulus;
  }
  texte.Vider();
  if (close(image) != 0) minimal::Echouer();
  return 0;
}
