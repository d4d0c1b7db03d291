/*
 * Counts how the images of a batch end, and shows the counts as a line redrawn in place on
 * standard error and as a closing summary returned to the caller. Compter and CompterComplete feed
 * the counters that Tracer and Resume read. dernier_, negative until the first drawing, both paces
 * Afficher and tells Dire whether there is a line to clear. The counters are plain integers
 * without a lock, so calls must not overlap.
 */
#include "lot/avancement.hpp"

#include <unistd.h>

#include <cstdio>

namespace {

constexpr double kIntervalle = 0.25;

// "1 image", "2 images": French puts 0 and 1 in the singular.
std::string Pluriel(std::size_t n, const std::string& mot) { return std::to_string(n) + " " + mot + (n > 1 ? "s" : ""); }

// Rounds before splitting, so 59.6 gives 1:00 and not 0:60; minutes are not folded into hours:
// 3700 gives 61:40.
std::string Duree(double secondes) {
  const long s = static_cast<long>(secondes + 0.5);
  char texte[32];
  std::snprintf(texte, sizeof texte, "%ld:%02ld", s / 60, s % 60);
  return texte;
}

std::string UneDecimale(double x) {
  char texte[32];
  std::snprintf(texte, sizeof texte, "%.1f", x);
  return texte;
}

void Ecrire(const std::string& texte) {
  for (std::size_t ecrits = 0; ecrits < texte.size();) {
    const ssize_t n = write(STDERR_FILENO, texte.data() + ecrits, texte.size() - ecrits);
    if (n <= 0) return;  // a reader gone, or a full device: the progress is only shown
    ecrits += static_cast<std::size_t>(n);
  }
}

}  // namespace

Avancement::Avancement(std::size_t total, bool terminal) : total_(total), terminal_(terminal) {
  clock_gettime(CLOCK_MONOTONIC, &debut_);
}

double Avancement::Secondes() const {
  timespec maintenant;
  clock_gettime(CLOCK_MONOTONIC, &maintenant);
  return static_cast<double>(maintenant.tv_sec - debut_.tv_sec) + 1e-9 * static_cast<double>(maintenant.tv_nsec - debut_.tv_nsec);
}

void Avancement::Compter(const Bilan& bilan) {
  // The image whose command could not be started was not begun, as those after it.
  if (bilan.issue == Issue::Impossible) return;
  ++faits_;
  // Counted only when complete, so that convertis_ stays a part of completes_, as "dont" in the
  // summary says.
  if (bilan.converti && bilan.issue == Issue::Complete) ++convertis_;
  if (bilan.liste) ++listes_;
  switch (bilan.issue) {
    case Issue::Complete: ++completes_; break;
    case Issue::Echouee: ++echecs_; break;
    case Issue::Refusee: ++refus_; break;
    case Issue::Impossible: break;
  }
}

void Avancement::CompterComplete() {
  ++faits_;
  ++completes_;
}

void Avancement::Afficher() {
  if (!terminal_) return;
  const double secondes = Secondes();
  // The first call draws at once, dernier_ being -1; later ones wait for kIntervalle.
  if (dernier_ < 0 || secondes - dernier_ >= kIntervalle) Tracer(secondes);
}

void Avancement::Tracer(double secondes) {
  dernier_ = secondes;
  std::string ligne = "\rlot-plans : " + std::to_string(faits_) + "/" + Pluriel(total_, "image") + ", " +
                      std::to_string(echecs_ + refus_) + " en echec";
  // Both tests keep the divisions from a zero: 20 images of 100 in 10 s give 2.0 images/s, and 80
  // / 2 = 40 s left, shown as 0:40.
  if (faits_ > 0 && secondes > 0) {
    const double debit = static_cast<double>(faits_) / secondes;
    ligne += ", " + UneDecimale(debit) + " images/s, reste " + Duree(static_cast<double>(total_ - faits_) / debit);
  }
  // Erases what a longer previous line would leave at its right.
  Ecrire(ligne + "\033[K");
}

void Avancement::Dire(const std::string& ligne, bool derniere) {
  // The line must bring its own line feed, or the redrawing would start over it.
  const bool trace = terminal_ && dernier_ >= 0;
  Ecrire(trace ? "\r\033[K" + ligne : ligne);
  if (trace && !derniere) Tracer(Secondes());
}

int Avancement::AttenteMs() const { return terminal_ ? static_cast<int>(kIntervalle * 1000) : -1; }

std::string Avancement::Resume(Mode mode, int signal) const {
  std::string resume = "lot-plans : ";
  if (signal != 0) resume += "interrompu par le signal " + std::to_string(signal) + " : ";
  resume += Pluriel(total_, "image");
  if (mode == Mode::Lister || mode == Mode::Preparer) {
    resume += ", " + std::to_string(listes_) + (mode == Mode::Lister ? " a convertir" : " a convertir ailleurs, leur depot pret");
  } else {
    resume += ", " + Pluriel(completes_, "complete");
    if (convertis_ > 0) resume += " dont " + Pluriel(convertis_, "convertie");
  }
  if (echecs_ > 0) resume += ", " + std::to_string(echecs_) + " en echec";
  if (refus_ > 0) resume += ", " + Pluriel(refus_, "refusee");
  // Includes an image whose command could not be started, since Compter leaves it out of faits_.
  if (faits_ < total_) resume += ", " + Pluriel(total_ - faits_, "non commencee");
  return resume + ", en " + UneDecimale(Secondes()) + " s\n";
}
