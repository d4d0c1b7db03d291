// Preloaded into a program (LD_PRELOAD), writes at its exit the CPU seconds it used
// itself, all its threads and none of its children (getrusage RUSAGE_SELF), to the file
// named by SOI: "user sys". For bench/goulot.sh: the runner's own cost per image.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

double Secondes(const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); }

char fichier[4096];

// The program's own: its children are not to write there too.
__attribute__((constructor)) void Prendre() {
  if (const char* soi = std::getenv("SOI")) std::snprintf(fichier, sizeof fichier, "%s", soi);
  unsetenv("SOI");
  unsetenv("LD_PRELOAD");
}

__attribute__((destructor)) void Noter() {
  rusage usage;
  if (fichier[0] == '\0' || getrusage(RUSAGE_SELF, &usage) != 0) return;
  char ligne[64];
  const int n = std::snprintf(ligne, sizeof ligne, "%.3f %.3f\n", Secondes(usage.ru_utime), Secondes(usage.ru_stime));
  const int fd = open(fichier, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t ecrit = write(fd, ligne, static_cast<std::size_t>(n));
  close(fd);
}

}  // namespace
