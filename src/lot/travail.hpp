#pragma once

#include <cstdint>
#include <string>

// What a batch is told, the same for each of its images.
struct Consigne {
  bool reunir;             // the way back: planes in, image out
  bool garder;             // leave the results in the depot (a host that sends them back)
  bool preparer;           // only make the depot ready for results that will be sent back
  const char* dim1;        // the dimensions as given, handed to the command unchanged
  const char* dim2;
  std::int64_t octetsPlan; // bytes a plane receives: the pixel count, 0 when not positive
};

enum class Issue { Complete, Echouee, Refusee };  // statuses 0, 1 and 2

struct Bilan {
  Issue issue;
  std::string raison;  // for an image not complete: its report's last line, or why it was refused
  bool pret = false;   // with `preparer`: its depot is held by no one and awaits the results
};

// Brings the image NAME to complete, from whatever state a former batch left it in:
// nothing when it is complete; otherwise a conversion in its depot, whose results are
// put in place without ever replacing a name. With `preparer`, stops before converting:
// the image's depot is made, checked and left holding only what it held.
Bilan Traiter(const Consigne& consigne, const std::string& nom);

// Whether NAME still needs a conversion: neither complete nor converted in its depot.
// Changes nothing and takes no lock.
bool AConvertir(const Consigne& consigne, const std::string& nom);
