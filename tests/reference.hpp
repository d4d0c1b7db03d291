#pragma once

#include <cstdint>
#include <string>

// Straightforward versions of the conversion's fast paths.

// "%d\n" for every number from `debut` to `fin` (excluded).
std::string LignesReference(std::int32_t debut, std::int32_t fin);

// Every third byte of `entree`, starting at byte `plan` (0 red, 1 green, 2 blue).
std::string PlanReference(const std::string& entree, int plan);

// The three planes' bytes taken in turn, one pixel at a time, for as many pixels as the
// shortest plane has.
std::string EntrelacementReference(const std::string& rouge, const std::string& vert, const std::string& bleu);
