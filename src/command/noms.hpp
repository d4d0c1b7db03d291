#pragma once

#include <string>
#include <string_view>

// The generic name and the four names derived from it, with no length limit of our own:
// a name the system refuses fails where it is opened, with that step's message.
struct NomsFichiers {
  std::string NomFic;    // generic name, as given
  std::string NomFicIn;  // interleaved input
  std::string NomResR;   // red, green and blue planes
  std::string NomResV;
  std::string NomResB;
};

// Appends each suffix to the generic name unchanged: no separator, no extension removed.
NomsFichiers ConstruireNoms(std::string_view NomFic);
