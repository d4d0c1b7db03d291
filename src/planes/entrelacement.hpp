#pragma once

#include <cstddef>

// Interleaves `pixels` bytes of each of the three planes into red, green, blue pixels.
void Entrelacer(const unsigned char* rouge, const unsigned char* vert, const unsigned char* bleu,
                std::size_t pixels, unsigned char* sortie);
