#pragma once

#include <cstddef>
#include <span>

#include "planes/versions.hpp"

// Splits `pixels` interleaved red, green, blue pixels into the three planes.
void Desentrelacer(const unsigned char* entree, std::size_t pixels, unsigned char* rouge,
                   unsigned char* vert, unsigned char* bleu);

// The builds of the split, best first (versions.hpp): Desentrelacer runs the first one
// the processor can run.
using Separation = void(const unsigned char* entree, std::size_t pixels, unsigned char* rouge,
                        unsigned char* vert, unsigned char* bleu);
extern const std::span<const Version<Separation>> kVersionsDesentrelacement;
