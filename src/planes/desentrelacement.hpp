#pragma once

#include <cstddef>

// Splits `pixels` interleaved red, green, blue pixels into the three planes.
void Desentrelacer(const unsigned char* entree, std::size_t pixels, unsigned char* rouge,
                   unsigned char* vert, unsigned char* bleu);
