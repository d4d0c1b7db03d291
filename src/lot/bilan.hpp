#pragma once

#include <string>

// How one image ended, in the batch's statuses: 0 complete, 1 failed, 2 refused; and
// the conversion that could not be started at all, which stops the batch.
enum class Issue { Complete, Echouee, Refusee, Impossible };

struct Bilan {
  Bilan(Issue issue = Issue::Complete, std::string raison = {}) : issue(issue), raison(std::move(raison)) {}
  Issue issue;
  std::string raison;      // for an image not complete: why, in words
  bool liste = false;      // with -n or -p: the image is one still to convert
  bool converti = false;   // a conversion ran for it
  std::string manque;      // it failed for want of room or of a higher limit: every later one would fail so
};

inline Bilan Fait() { return {Issue::Complete, {}}; }
inline Bilan Echec(std::string raison) { return {Issue::Echouee, std::move(raison)}; }
inline Bilan Refus(std::string raison) { return {Issue::Refusee, std::move(raison)}; }
