#pragma once

#include <cstdint>

// Parses a dimension as strtoll does in base 10 (leading blanks, optional sign, digits up
// to the first other character, 0 without digits, saturated to 64 bits on every system),
// then keeps the value modulo 2^32 as a signed 32-bit integer. Never fails.
std::int32_t LireDimension(const char* texte);

// Dim1 x Dim2 modulo 2^32, as a signed 32-bit integer.
std::int32_t CompterPixels(std::int32_t Dim1, std::int32_t Dim2);
