#include "lot/citation.hpp"

#include <cstdint>
#include <cstdio>

namespace {

// The length of the UTF-8 character at the start of `texte` when it is one that prints
// (not a C0 or C1 control, nor DEL), 0 when it is not: a byte that begins no valid
// character, or a control, is to be quoted, as ls does in a UTF-8 locale.
std::size_t Imprimable(std::string_view texte) {
  const auto c = static_cast<unsigned char>(texte[0]);
  if (c < 0x20 || c == 0x7f) return 0;
  if (c < 0x80) return 1;
  const std::size_t longueur = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
  if (longueur == 0 || longueur > texte.size() || c > 0xf4) return 0;
  std::uint32_t point = c & (0x7f >> longueur);
  for (std::size_t i = 1; i < longueur; ++i) {
    const auto suite = static_cast<unsigned char>(texte[i]);
    if ((suite & 0xc0) != 0x80) return 0;
    point = (point << 6) | (suite & 0x3f);
  }
  const bool court = (longueur == 3 && point < 0x800) || (longueur == 4 && point < 0x10000);
  const bool hors = point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff);
  if (court || hors || (point >= 0x80 && point < 0xa0)) return 0;
  return longueur;
}

bool ACiter(std::string_view nom) {
  for (std::size_t i = 0; i < nom.size();) {
    const std::size_t n = Imprimable(nom.substr(i));
    if (n == 0) return true;
    i += n;
  }
  return false;
}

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
  if (!ACiter(nom)) return std::string(nom);
  std::string cite;
  bool echappe = false;  // within $'...', else within '...'
  for (std::size_t i = 0; i < nom.size();) {
    const std::size_t n = Imprimable(nom.substr(i));
    if (i == 0 || (n == 0) != echappe) {
      if (i > 0) cite += "'";
      echappe = n == 0;
      cite += echappe ? "$'" : "'";
    }
    if (n == 0) {
      cite += Echapper(nom[i]);
      ++i;
    } else {
      for (std::size_t fin = i + n; i < fin; ++i) cite += nom[i] == '\'' ? std::string("'\\''") : std::string(1, nom[i]);
    }
  }
  return cite + "'";
}

std::string Entre(std::string_view ligne) {
  if (ACiter(ligne)) return Citer(ligne);
  std::string entre(1, '"');
  entre.append(ligne);
  entre += '"';
  return entre;
}
