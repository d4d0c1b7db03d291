#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

// Runs a program under test as a shell would start it, in a chosen directory.

enum class SortieStandard {
  Tube,
  DevFull,
  Fermee,
  TubeSansLecteur,
  TubeLecteurParti,  // a pipe whose reader closes it after its first read, as `head` does
  TubeNonBloquant,
  Paquets,      // a SOCK_SEQPACKET socket
  Datagrammes,  // a SOCK_DGRAM socket
};

const char* Nom(SortieStandard sortie);
inline void PrintTo(SortieStandard sortie, std::ostream* flux) { *flux << Nom(sortie); }

// A system call on one descriptor that a seccomp filter turns into one that does nothing
// and returns -erreur (0 when erreur is 0).
struct AppelDetourne {
  std::vector<long> numeros;  // the call's numbers on this system: a call may have several
  int fd;
  int erreur;
};
AppelDetourne FermetureEnEchec(int fd);  // close(fd) fails with EIO, as a delayed write error
AppelDetourne EcritureNulle(int fd);     // write(fd, ...) returns 0, having written nothing
AppelDetourne EtatEnEchec(int fd);       // fstat(fd) fails with EIO

struct Lancement {
  const char* programme = nullptr;     // the executable under test
  std::vector<std::string> arguments;  // after the program name
  std::string repertoire;
  SortieStandard sortie = SortieStandard::Tube;
  bool entreeFermee = false;
  bool erreursFermees = false;
  std::optional<rlim_t> tailleMax;        // RLIMIT_FSIZE, in bytes
  std::optional<rlim_t> descripteursMax;  // RLIMIT_NOFILE
  std::optional<rlim_t> espaceMax;        // RLIMIT_AS, in bytes
  unsigned secondesMax = 60;              // then the run is killed, and the test fails
  // Called after each read of standard output, with all of it so far and the descriptor
  // it is read from: lets a test act on what the program has shown, or read slowly.
  std::function<void(const std::string& sortie, int descripteur)> surSortie;
  // Called once the program has started, before any of its output is read.
  std::function<void(pid_t pid)> surDemarrage;
  bool utilisateurNobody = false;         // drop to uid and gid 65534 first
  bool sansDev = false;                   // in a mount namespace where /dev holds no device, only what the run needs
  bool sessionNouvelle = false;           // as the leader of a new session, with no controlling terminal
  std::optional<mode_t> masque;           // umask
  std::vector<AppelDetourne> appelsDetournes;
};

struct Resultat {
  int statut = -1;    // exit status, or 128 + the signal that ended it
  std::string sortie;  // all of standard output, when it is a pipe
  std::string erreurs;
};

Resultat Lancer(const Lancement& lancement);

// Whether this process may run programs with `sansDev` (it needs a mount namespace).
bool PeutMasquerDev();

// Whether `appelsDetournes` can be had here (a seccomp filter on this architecture).
bool PeutDetournerAppels();

// Starts every run before waiting for the first, all from the calling thread: forking
// from several threads at once can hang a process run under an emulator.
std::vector<Resultat> LancerEnsemble(const std::vector<Lancement>& lancements);
