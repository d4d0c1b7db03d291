// Floor probe of a batch: `plancher-lot J D1 D2 < LIST` does for each NAME of LIST
// (NUL-separated, as find -print0 writes them, without .pic), in the current
// directory, J at a time from one thread, only the steps that converting an image
// safely requires: look at the input, the report and the results (absent), make
// the depot and its mark, lock it, link the input in, make the report, start the
// command there without copying the probe (clone, as lot-plans does, with its start
// pipe), wait for it, read the report's end, mark the conversion complete, link the
// results and the report beside the image, and remove the depot. No check of what the
// names hold, no second look under the lock, no listing of the depot: what lot-plans
// does besides is its price of safety. Linux only; for bench/README.md.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Enfant {
  const char* chemin;
  char* const* mots;
  int dossier, rapport, tube;
};

alignas(64) char pile[64 * 1024];

int Devenir(void* argument) {
  const Enfant& e = *static_cast<const Enfant*>(argument);
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (fchdir(e.dossier) != 0 || dup2(e.rapport, STDOUT_FILENO) < 0) _exit(127);
  execv(e.chemin, e.mots);
  [[maybe_unused]] ssize_t n = write(e.tube, "x", 1);
  _exit(127);
}

struct Tache {
  std::string base;
  int depot, verrou, rapport;
};

const char* commande;

bool Commencer(const std::string& base, const char* d1, const char* d2, std::map<pid_t, Tache>& taches) {
  struct stat vu;
  const std::string depot = base + ".lot";
  fstatat(AT_FDCWD, (base + ".pic").c_str(), &vu, 0);
  openat(AT_FDCWD, depot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  fstatat(AT_FDCWD, (base + ".log").c_str(), &vu, AT_SYMLINK_NOFOLLOW);
  for (const char* p : {".r", ".v", ".b"}) fstatat(AT_FDCWD, (base + p).c_str(), &vu, AT_SYMLINK_NOFOLLOW);
  if (mkdirat(AT_FDCWD, depot.c_str(), 0700) != 0) return false;
  Tache t{base, openat(AT_FDCWD, depot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), -1, -1};
  t.verrou = openat(t.depot, "lot-plans.verrou", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  struct flock verrou {};
  verrou.l_type = F_WRLCK;
  if (fcntl(t.verrou, F_SETLK, &verrou) != 0) return false;
  if (symlinkat(("../" + base + ".pic").c_str(), t.depot, (base + ".pic").c_str()) != 0) return false;
  t.rapport = openat(t.depot, "rapport", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  int tube[2];
  if (pipe2(tube, O_CLOEXEC) != 0) return false;
  char* mots[] = {const_cast<char*>("separer-plans"), const_cast<char*>(base.c_str()), const_cast<char*>(d1),
                  const_cast<char*>(d2), nullptr};
  Enfant e{commande, mots, t.depot, t.rapport, tube[1]};
  const pid_t pid = clone(Devenir, pile + sizeof pile, CLONE_VM | CLONE_VFORK | SIGCHLD, &e);
  close(tube[1]);
  char c;
  [[maybe_unused]] ssize_t n = read(tube[0], &c, 1);
  close(tube[0]);
  if (pid < 0) return false;
  taches.emplace(pid, t);
  return true;
}

void Achever(const Tache& t) {
  char fin[22];
  struct stat vu;
  fstat(t.rapport, &vu);
  [[maybe_unused]] ssize_t n = pread(t.rapport, fin, sizeof fin, vu.st_size - static_cast<off_t>(sizeof fin));
  renameat(t.depot, "rapport", t.depot, "rapport.complet");
  for (const char* p : {".r", ".v", ".b"}) linkat(t.depot, (t.base + p).c_str(), AT_FDCWD, (t.base + p).c_str(), 0);
  linkat(t.depot, "rapport.complet", AT_FDCWD, (t.base + ".log").c_str(), 0);
  unlinkat(t.depot, "rapport.complet", 0);
  for (const char* p : {".r", ".v", ".b", ".pic"}) unlinkat(t.depot, (t.base + p).c_str(), 0);
  unlinkat(t.depot, "lot-plans.verrou", 0);
  close(t.verrou);
  unlinkat(AT_FDCWD, (t.base + ".lot").c_str(), AT_REMOVEDIR);
  close(t.depot);
  close(t.rapport);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || !(commande = std::getenv("SEPARER_PLANS"))) {
    std::fprintf(stderr, "usage: SEPARER_PLANS=/path/to/separer-plans plancher-lot J D1 D2 < LIST\n");
    return 2;
  }
  const std::size_t j = std::strtoul(argv[1], nullptr, 10);
  std::vector<std::string> noms;
  for (std::string nom; std::getline(std::cin, nom, '\0');) noms.push_back(nom);
  std::map<pid_t, Tache> taches;
  for (std::size_t i = 0; i < noms.size() || !taches.empty();) {
    while (i < noms.size() && taches.size() < j)
      if (!Commencer(noms[i++], argv[2], argv[3], taches)) return 1;
    int statut;
    const pid_t pid = wait(&statut);
    if (pid < 0) return 1;
    const auto t = taches.find(pid);
    Achever(t->second);
    taches.erase(t);
  }
  return 0;
}
