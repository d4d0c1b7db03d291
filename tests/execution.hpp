#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

// Runs the program under test as a shell would start it, in a chosen directory.

enum class SortieStandard { Tube, DevFull, Fermee, TubeSansLecteur, TubeNonBloquant };

struct Lancement {
  std::vector<std::string> arguments;  // after the program name
  std::string repertoire;
  SortieStandard sortie = SortieStandard::Tube;
  bool entreeFermee = false;
  std::optional<rlim_t> tailleMax;        // RLIMIT_FSIZE, in bytes
  std::optional<rlim_t> descripteursMax;  // RLIMIT_NOFILE
  std::optional<rlim_t> espaceMax;        // RLIMIT_AS, in bytes
  unsigned secondesMax = 60;              // then the run is killed, and the test fails
  // Called after each read of standard output (a pipe), with all of it so far: lets a
  // test act on what the program has shown, or read slowly.
  std::function<void(const std::string& sortie)> surSortie;
  bool utilisateurNobody = false;         // drop to uid and gid 65534 first
};

struct Resultat {
  int statut = -1;    // exit status, or 128 + the signal that ended it
  std::string sortie;  // all of standard output, when it is a pipe
  std::string erreurs;
};

Resultat Lancer(const Lancement& lancement);

// Starts every run before waiting for the first, all from the calling thread: forking
// from several threads at once can hang a process run under an emulator.
std::vector<Resultat> LancerEnsemble(const std::vector<Lancement>& lancements);
