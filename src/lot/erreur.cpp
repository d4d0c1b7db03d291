/*
 * Words an error from the number passed, never from errno itself.
 */
#include "lot/erreur.hpp"

#include <cstring>

std::string Erreur(const std::string& quoi, int numero) { return quoi + " : " + std::strerror(numero); }
