#pragma once

#include <cstdint>
#include <string>

// Why a conversion failed, from the end of its report (never what lies before: a report
// holds one line per pixel) and how its command ended.

// The end of a failed report.
struct FinDuRapport {
  std::string derniereLigne;  // without its line feed
  bool coupe;                 // ends within a line: its writer was stopped or refused
  std::int64_t taille;
};
FinDuRapport LireLaFin(int fd);

// The wait status in words, for a run that did not end with status 0.
std::string DecrireFin(const char* programme, int statut);

// Why the conversion by `programme`, whose report is open on `rapport` and which ended
// with the wait status `statut`, is not complete: its report's last line, or that the
// report is empty or cut (within a line, or on a progress line when the command failed:
// it always says why it fails, unless it could not write it), with the cause when the
// runner can tell it, the depot open on `depot` tried; then how the command ended.
struct EchecDeLaConversion {
  std::string raison;
  std::string cause;    // a file-size limit, a full file system, a quota: every later conversion would fail so
  bool manque = false;  // cause is one of those
};
EchecDeLaConversion RaisonDeLEchec(int rapport, int depot, int statut, const char* programme);
