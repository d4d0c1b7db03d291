#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "lot/image.hpp"

// Which input of the image the results, under `dossierResultats`, are not exactly the
// conversion of, its inputs under `dossierEntrees` (`reunir`: the way back), each of
// `pixels` pixels: what tells an input changed since its conversion from one whose copy
// only lost its times. kToutes when the results are of every input as it is. Read
// whole, a chunk at a time; nothing, errno set, when a file cannot be read.
inline constexpr std::size_t kToutes = static_cast<std::size_t>(-1);
std::optional<std::size_t> EntreeDifferente(int dossierEntrees, int dossierResultats, const Image& image, bool reunir,
                                            std::int64_t pixels);
