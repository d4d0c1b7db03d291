/*
 * Derives an image's file names from NAME and the direction: the inputs of one direction are the
 * results of the other. Names stay relative to the image's directory, and Ici puts the prefix back
 * for messages.
 */
#include "lot/image.hpp"

#include "lot/citation.hpp"
#include "lot/erreur.hpp"

Image Decrire(const std::string& nom, bool reunir) {
  const std::size_t barre = nom.rfind('/');
  Image image;
  // "scans/lune" gives the prefix "scans/" and the base "lune"; a NAME ending in a slash leaves
  // the base empty.
  image.prefixe = barre == std::string::npos ? "" : nom.substr(0, barre + 1);
  image.base = nom.substr(image.prefixe.size());
  image.noms = ConstruireNoms(image.base);
  const NomsFichiers& noms = image.noms;
  std::vector<std::string> plans{noms.NomResR, noms.NomResV, noms.NomResB};
  std::vector<std::string> pixels{noms.NomFicIn};
  image.entrees = reunir ? plans : pixels;
  image.resultats = reunir ? pixels : plans;
  // Never the same name for both directions: neither report could then be taken for the other.
  image.rapport = image.base + (reunir ? ".rlog" : ".log");
  image.depot = image.base + ".lot";
  return image;
}

const char* SuffixeDEntree(bool reunir) { return reunir ? ".r" : ".pic"; }

std::string Ici(const Image& image, const std::string& fichier) { return Citer(image.prefixe + fichier); }

std::string ErreurDe(const Image& image, const std::string& fichier, int numero) {
  return Erreur(Ici(image, fichier), numero);
}
