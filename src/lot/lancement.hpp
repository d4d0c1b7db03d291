#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "lot/descripteur.hpp"

// A conversion's process, and the pipe on which it says why it could not start.
struct Processus {
  pid_t pid;
  Descripteur demarrage;  // read end; the child's end closes at exec
};

// The file execvp(3) would run for `programme`, from PATH; empty when there is none.
std::string Trouver(const char* programme);

// Runs the file `chemin`, as `programme`, with `arguments`, in the directory open on
// `dossier`, its standard output on `rapport`, its signals as a new program's: none
// blocked, none ignored. On Linux it dies with the runner, so that a runner killed at
// any moment leaves no conversion going on behind it, nor one stopped before it could
// know: until it knows, it is in a process group of its own, which the system wakes and
// hangs up once orphaned. Nothing, errno set, when no process could be made.
std::optional<Processus> Lancer(const std::string& chemin, const char* programme,
                                const std::vector<std::string>& arguments, int dossier, int rapport);

// Why the process, now ended, could not start, in words; empty when it started.
std::string EchecDuDemarrage(const Processus& processus, const char* programme);
