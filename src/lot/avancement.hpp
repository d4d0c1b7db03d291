#pragma once

#include <cstddef>
#include <ctime>
#include <string>

#include "lot/bilan.hpp"
#include "lot/consigne.hpp"

// A batch's counts: its progress, redrawn in place on a terminal, and its summary.
class Avancement {
 public:
  Avancement(std::size_t total, bool terminal);

  void Compter(const Bilan& bilan);
  // An image not begun, found complete once the batch stopped.
  void CompterComplete();

  // On a terminal, the progress line, at most a few times a second.
  void Afficher();
  // Writes the line on standard error, the progress line cleared first and, unless it
  // is the last, drawn again after.
  void Dire(const std::string& ligne, bool derniere = false);
  // How often the progress may change: how long the runner may wait without news.
  int AttenteMs() const;

  // One line: how the batch ended. `signal` stopped it when not 0.
  std::string Resume(Mode mode, int signal) const;

 private:
  double Secondes() const;
  void Tracer(double secondes);

  std::size_t total_;
  bool terminal_;
  timespec debut_;
  double dernier_ = -1;  // when the line was last drawn
  std::size_t faits_ = 0, completes_ = 0, convertis_ = 0, echecs_ = 0, refus_ = 0, listes_ = 0;
};
