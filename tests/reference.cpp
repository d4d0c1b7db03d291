/*
 * Slow, byte-at-a-time models of the conversion's output, kept simple so that the tests can check
 * its fast loops against them.
 */
#include "reference.hpp"

#include <cstdio>

std::string LignesReference(std::int32_t debut, std::int32_t fin) {
  std::string lignes;
  char ligne[16];
  for (std::int32_t i = debut; i < fin; ++i) lignes.append(ligne, std::snprintf(ligne, sizeof ligne, "%d\n", i));
  return lignes;
}

std::string PlanReference(const std::string& entree, int plan) {
  std::string octets;
  // The bound asks for the pixel's last byte, so 10 bytes give three per plane and the tenth is
  // dropped.
  for (std::size_t i = plan; i + (2 - plan) < entree.size(); i += 3) octets += entree[i];
  return octets;
}

std::string EntrelacementReference(const std::string& rouge, const std::string& vert, const std::string& bleu) {
  std::string octets;
  for (std::size_t i = 0; i < rouge.size() && i < vert.size() && i < bleu.size(); ++i) {
    octets += rouge[i];
    octets += vert[i];
    octets += bleu[i];
  }
  return octets;
}
