#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The file execvp(3) would run for `programme`, from PATH; empty when there is none.
std::string Trouver(const char* programme);

// How a conversion's process started.
struct Lancement {
  pid_t pid;          // > 0: it runs the command
  int erreur;         // pid < 0: no process could be made (errno; EAGAIN under a process limit)
  std::string echec;  // pid < 0 and erreur 0: made, but could not become the command: why, in words
};

// Runs the file `chemin`, as `programme`, with `arguments`, in the directory open on
// `dossier`, its standard output on `rapport`, its signals as the runner was started
// with them (demarrage.hpp), none blocked. The runner is not copied: the process shares
// its memory until it becomes the command, which the runner waits for. On Linux it dies
// with the runner, so that a runner killed at any moment leaves no conversion going on
// behind it; until it knows, it is in a process group of its own, which the system wakes
// and hangs up once orphaned.
Lancement Lancer(const std::string& chemin, const char* programme, const std::vector<std::string>& arguments,
                 int dossier, int rapport);
