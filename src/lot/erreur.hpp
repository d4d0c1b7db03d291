#pragma once

#include <string>

// strerror's words after what failed: "QUOI : No such file or directory".
std::string Erreur(const std::string& quoi, int numero);
