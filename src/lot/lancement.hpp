#pragma once

#include <string>
#include <vector>

// Runs `programme`, found on PATH, with `arguments`, in the directory open on
// `dossier`, its standard output on `rapport`. On Linux it dies with the runner, so that
// a runner killed at any step leaves no conversion going on behind it.
// Returns a wait status, or -1 with errno set when no process could be started.
int Lancer(const char* programme, const std::vector<std::string>& arguments, int dossier, int rapport);

// The wait status in words, for a run that did not end with status 0.
std::string DecrireFin(const char* programme, int statut);
