#include "lot/citation.hpp"

#include <algorithm>
#include <cstdio>

namespace {

bool Controle(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// One control character as $'...' writes it.
std::string Echapper(char c) {
  switch (c) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\v': return "\\v";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
      return octal;
    }
  }
}

}  // namespace

std::string Citer(std::string_view nom) {
  if (std::none_of(nom.begin(), nom.end(), Controle)) return std::string(nom);
  std::string cite;
  for (std::size_t i = 0; i < nom.size();) {
    const bool controle = Controle(nom[i]);
    std::size_t fin = i;
    while (fin < nom.size() && Controle(nom[fin]) == controle) ++fin;
    cite += controle ? "$'" : "'";
    for (; i < fin; ++i) cite += controle ? Echapper(nom[i]) : nom[i] == '\'' ? std::string("'\\''") : std::string(1, nom[i]);
    cite += "'";
  }
  return cite;
}

std::string Entre(std::string_view ligne) {
  if (std::none_of(ligne.begin(), ligne.end(), Controle)) return "\"" + std::string(ligne) + "\"";
  return Citer(ligne);
}
