#include "lot/ordonnanceur.hpp"

#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <map>
#include <utility>

#include "lot/demarrage.hpp"
#include "lot/avancement.hpp"

namespace {

// Descriptors a running conversion holds (its directory, depot, lock, report and start
// pipe), and those the runner keeps besides (the standard ones, its wake-up pipe, and
// what deciding an image opens for a moment).
constexpr long kParConversion = 5;
constexpr long kReserves = 12;

int Processeurs() {
#ifdef __linux__
  cpu_set_t permis;
  if (sched_getaffinity(0, sizeof permis, &permis) == 0) return CPU_COUNT(&permis);
#endif
  const long en_ligne = sysconf(_SC_NPROCESSORS_ONLN);
  return en_ligne > 0 ? static_cast<int>(en_ligne) : 1;
}

struct Lot {
  const Consigne& consigne;
  Commande commande;
  Avancement avancement;
  std::map<pid_t, TacheEnCours> enCours;
  std::vector<std::pair<std::string, std::string>> echecs;
  std::string impossible;  // why the command cannot be started, once known
  int statut = 0;
};

void Enregistrer(Lot& lot, const std::string& nom, const Bilan& bilan) {
  lot.avancement.Compter(bilan);
  if (bilan.liste) std::cout << nom << '\0';
  switch (bilan.issue) {
    case Issue::Complete: return;
    case Issue::Echouee: lot.statut = std::max(lot.statut, 1); break;
    case Issue::Refusee: lot.statut = 2; break;
    case Issue::Impossible:
      lot.statut = 2;
      if (lot.impossible.empty()) lot.impossible = bilan.raison;
      return;
  }
  lot.echecs.emplace_back(nom, bilan.raison);
}

bool Arrete(const Lot& lot) { return SignalRecu() != 0 || !lot.impossible.empty(); }

void Recolter(Lot& lot) {
  int statut;
  pid_t pid;
  while ((pid = waitpid(-1, &statut, WNOHANG)) > 0) {
    const auto tache = lot.enCours.find(pid);
    if (tache == lot.enCours.end()) continue;
    const std::string nom = Nom(*tache->second);
    const Bilan bilan = Achever(*tache->second, statut);
    lot.enCours.erase(tache);
    Enregistrer(lot, nom, bilan);
  }
}

// Until a child ends, a stopping signal comes, or the progress is due.
void AttendreUnEvenement(const Lot& lot) {
  pollfd reveil{Reveil(), POLLIN, 0};
  if (poll(&reveil, 1, lot.avancement.AttenteMs()) > 0) ViderLeReveil();
}

void ArreterLesConversions(const Lot& lot) {
  for (const auto& [pid, tache] : lot.enCours) {
    kill(pid, SIGTERM);
    kill(pid, SIGCONT);  // a stopped one could not die
  }
}

void Conclure(Lot& lot, int signal) {
  lot.avancement.Effacer();
  for (const auto& [nom, raison] : lot.echecs) std::cerr << "lot-plans: echec de " << nom << " : " << raison << '\n';
  if (!lot.impossible.empty()) std::cerr << "lot-plans: " << lot.impossible << ", le lot s'arrete\n";
  std::cerr << lot.avancement.Resume(lot.consigne.mode, signal) << std::flush;
}

}  // namespace

int ConversionsPossibles(int demandees) {
  const long voulues = demandees > 0 ? demandees : Processeurs();
  rlimit fichiers;
  if (getrlimit(RLIMIT_NOFILE, &fichiers) != 0 || fichiers.rlim_cur == RLIM_INFINITY) return static_cast<int>(voulues);
  const long permises = (static_cast<long>(fichiers.rlim_cur) - kReserves) / kParConversion;
  return static_cast<int>(std::clamp(permises, 1L, voulues));
}

int Mener(const Consigne& consigne, const std::vector<std::string>& noms, int conversions) {
  Lot lot{consigne, CommandeDe(consigne), Avancement(noms.size(), isatty(STDERR_FILENO) == 1), {}, {}, {}};
  bool arret = false;
  for (std::size_t suivant = 0;;) {
    while (!Arrete(lot) && lot.enCours.size() < static_cast<std::size_t>(conversions) && suivant < noms.size()) {
      Debut debut = Commencer(consigne, lot.commande, noms[suivant]);
      if (debut.tache)
        lot.enCours.emplace(Pid(*debut.tache), std::move(debut.tache));
      else
        Enregistrer(lot, noms[suivant], debut.bilan);
      ++suivant;
      lot.avancement.Afficher();
    }
    if (lot.enCours.empty() && (suivant == noms.size() || Arrete(lot))) break;
    if (SignalRecu() != 0 && !arret) {
      arret = true;
      ArreterLesConversions(lot);
    }
    AttendreUnEvenement(lot);
    Recolter(lot);
    lot.avancement.Afficher();
  }
  const int signal = SignalRecu();
  Conclure(lot, signal);
  if (!std::cout.flush()) lot.statut = 2;
  if (signal != 0) MourirDe(signal);
  return lot.statut;
}
