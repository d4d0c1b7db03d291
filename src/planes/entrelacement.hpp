#pragma once

#include <cstddef>
#include <span>

#include "planes/versions.hpp"

// Interleaves `pixels` bytes of each of the three planes into red, green, blue pixels.
void Entrelacer(const unsigned char* rouge, const unsigned char* vert, const unsigned char* bleu,
                std::size_t pixels, unsigned char* sortie);

// The builds of the join, best first (versions.hpp): Entrelacer runs the first one the
// processor can run.
using Reunion = void(const unsigned char* rouge, const unsigned char* vert, const unsigned char* bleu,
                     std::size_t pixels, unsigned char* sortie);
extern const std::span<const Version<Reunion>> kVersionsEntrelacement;
