#pragma once

#include <string>
#include <vector>

#include "lot/liste.hpp"
#include "lot/travail.hpp"

// At most this many conversions at once: those asked for (0: as many as the processors
// the runner may use), and no more than its open-file limit allows.
int ConversionsPossibles(int demandees);

// Brings each image of `noms` to complete, `conversions` at once, each a process of its
// own, each started and waited for by a lane of its own: a thread doing image after
// image (one, for -n and -p). Writes on standard output the names listed (-n, -p), each
// ended by a NUL byte; on standard error, the progress on a terminal, then each image
// not complete with its reason, and a summary. Returns the batch's status: the worst of
// its images' (0 complete, 1 failed, 2 refused), 2 when the command cannot be started
// (the batch then stops at once) or the names could not be written. Stopped by SIGTERM,
// SIGINT or SIGHUP, it stops its conversions, leaves their depots for the next run, and
// ends by that signal.
int Mener(const Consigne& consigne, const Noms& noms, const std::vector<std::size_t>& rangs, int conversions);
