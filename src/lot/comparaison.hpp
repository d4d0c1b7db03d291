#pragma once

#include <optional>

#include "lot/image.hpp"

// Whether the results of the image, under `dossierResultats`, hold exactly the
// conversion of its inputs under `dossierEntrees` (`reunir`: the way back), each of
// `pixels` pixels: what tells an input changed since its conversion from one whose copy
// only lost its times. Read whole, a chunk at a time; nothing, errno set, when a file
// cannot be read.
std::optional<bool> ConversionDesEntrees(int dossierEntrees, int dossierResultats, const Image& image, bool reunir,
                                         std::int64_t pixels);
