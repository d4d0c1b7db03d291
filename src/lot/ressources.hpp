#pragma once

// Descriptors a running conversion holds (its directory, depot, lock and report), and
// those the runner keeps besides (the standard ones, and what deciding or starting an
// image opens for a moment).
inline constexpr long kParConversion = 4;
inline constexpr long kReserves = 12;
