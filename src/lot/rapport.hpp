#pragma once

#include <string>

// What the runner reads of a report: only its end, so that the cost does not grow with
// the image (a report holds one line per pixel).

// Whether the report open on `fd` ends with the closing line of a complete conversion.
bool FinitParLaConversion(int fd);

// The report's last line, without its line feed; empty for an empty report.
std::string DerniereLigne(int fd);
