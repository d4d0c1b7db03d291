#pragma once

// Descriptors each of the runner's lanes may hold at once: its conversion's directory,
// depot, lock and report, and what looking at or placing an image opens for a moment;
// and those the runner keeps besides (the standard ones, the pipe its lanes wake it by).
inline constexpr long kParConversion = 8;
inline constexpr long kReserves = 8;
