#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The lines a conversion prints around its progress lines, and the size of those lines:
// the commands print them, and the batch runner recognises a complete report by them.

// "Nombre de pixels a convertir N \n".
std::string LigneDuCompte(std::int32_t NbPixels);

inline constexpr std::string_view kLigneDeFin = "Fin de la conversion\n";

// How the line that says a file could not be written begins: "Erreur d'ecriture dans NAME ".
inline constexpr std::string_view kEchecDEcriture = "Erreur d'ecriture dans ";

// Bytes of the progress lines "0\n" to "(NbPixels - 1)\n"; 0 when NbPixels is not positive.
std::int64_t OctetsDuProgres(std::int32_t NbPixels);
