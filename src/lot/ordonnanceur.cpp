#include "lot/ordonnanceur.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>
#include <set>

#include "lot/avancement.hpp"
#include "lot/citation.hpp"
#include "lot/demarrage.hpp"
#include "lot/descripteur.hpp"
#include "lot/erreur.hpp"
#include "lot/instantane.hpp"
#include "lot/options.hpp"
#include "lot/ressources.hpp"
#include "lot/sortie.hpp"

namespace {

// A lane's stack: what looking at and placing an image needs, its buffers on the heap.
constexpr std::size_t kPileDUneVoie = 256 * 1024;
// Under a process limit, how often the last lane tries again, a moment apart, with no
// conversion of the batch running, before the image is refused.
constexpr int kEssaisSeul = 20;

int Processeurs() {
#ifdef __linux__
  cpu_set_t permis;
  if (sched_getaffinity(0, sizeof permis, &permis) == 0) return CPU_COUNT(&permis);
#endif
  const long en_ligne = sysconf(_SC_NPROCESSORS_ONLN);
  return en_ligne > 0 ? static_cast<int>(en_ligne) : 1;
}

// What the lanes share. The mutex guards all of it but what is atomic or never changes.
struct Lot {
  Lot(const Consigne& c, const Noms& n, const std::vector<std::size_t>& r)
      : consigne(c), commande(CommandeDe(c)), noms(n), rangs(r), avancement(r.size(), isatty(STDERR_FILENO) == 1) {}

  const Consigne& consigne;
  const Commande commande;
  const Noms& noms;
  const std::vector<std::size_t>& rangs;
  std::optional<Instantanes> instantanes;  // with -n, which has one lane
  std::atomic<std::size_t> suivant{0};     // the next image to look at
  std::atomic<bool> arrete{false};         // no conversion is started any more
  Descripteur reveil[2];                   // a lane that ends writes a byte on it

  std::mutex verrou;
  std::condition_variable uneDeFinie;  // a conversion has ended, or the batch stops
  Avancement avancement;
  Sortie sortie;          // the names listed by -n and -p
  std::set<pid_t> enCours;
  std::size_t voies = 0;  // the lanes still going
  std::vector<std::size_t> aReprendre;  // images a lane gave up, for another (under a process limit)
  std::vector<std::pair<pthread_t, bool>> finies;  // lanes ended, not yet joined; whether each gave way
  std::size_t sortantes = 0;  // lanes that gave way, not yet gone
  int statut = 0;
};

bool Arrete(const Lot& lot) { return SignalRecu() != 0 || lot.arrete; }

// How one image ended: its failure said at once, its status counted in.
void Enregistrer(Lot& lot, const std::string& nom, const Bilan& bilan) {
  const std::lock_guard<std::mutex> garde(lot.verrou);
  lot.avancement.Compter(bilan);
  if (bilan.liste) {
    lot.sortie.Ecrire(nom);
    lot.sortie.Ecrire(std::string_view("\0", 1));
  }
  switch (bilan.issue) {
    case Issue::Complete: lot.avancement.Afficher(); return;
    case Issue::Echouee: lot.statut = std::max(lot.statut, 1); break;
    case Issue::Refusee: lot.statut = 2; break;
    case Issue::Impossible:
      lot.statut = 2;
      if (!lot.arrete.exchange(true)) lot.avancement.Dire(kPrefixe + bilan.raison + ", le lot s'arrete\n");
      lot.uneDeFinie.notify_all();
      return;
  }
  lot.avancement.Dire(kPrefixe + std::string("echec de ") + Citer(nom) + " : " + bilan.raison + "\n");
  // Every later conversion would fail the same way: the next run goes on.
  if (!bilan.manque.empty() && !lot.arrete.exchange(true)) {
    lot.avancement.Dire(kPrefixe + bilan.manque + ", le lot s'arrete\n");
    lot.uneDeFinie.notify_all();
  }
}

// Starts the conversion made ready. Under a process limit (where the lanes count too),
// once one of the others has ended; with none running, a lane that is not the last
// gives its image back and ends (`retraite`), to make room. Nothing when the batch
// stops first, or the lane ends: the image is not begun, its depot removed.
std::optional<Debut> Lancer(Lot& lot, TacheEnCours tache, std::size_t rang, bool& retraite) {
  std::unique_lock<std::mutex> garde(lot.verrou);
  for (int essais = 0;; ++essais) {
    if (Arrete(lot)) break;
    const bool autres = !lot.enCours.empty() || lot.voies > 1 || essais < kEssaisSeul;
    garde.unlock();
    Debut debut = Demarrer(std::move(tache), lot.commande, autres);
    garde.lock();
    if (!debut.attend) {
      if (debut.tache) {
        const pid_t pid = Pid(*debut.tache);
        lot.enCours.insert(pid);
        // Started as the batch was being stopped: stopped too.
        if (Arrete(lot)) {
          kill(pid, SIGTERM);
          kill(pid, SIGCONT);
        }
      }
      return debut;
    }
    tache = std::move(debut.tache);
    if (!lot.enCours.empty()) {
      lot.uneDeFinie.wait(garde);
    } else if (lot.voies > 1) {
      lot.aReprendre.push_back(rang);
      --lot.voies;
      ++lot.sortantes;
      retraite = true;
      break;
    } else {
      // The last lane, nothing running: tried again once the lanes that gave way are
      // gone (the system counts a thread for a moment after it is joined), and refused
      // when there is still no process to be had.
      lot.uneDeFinie.wait(garde, [&lot] { return lot.sortantes == 0 || Arrete(lot); });
      lot.uneDeFinie.wait_for(garde, std::chrono::milliseconds(10));
    }
  }
  garde.unlock();
  Renoncer(std::move(tache));
  return std::nullopt;
}

// The next image for a lane: one given back first.
std::optional<std::size_t> Suivante(Lot& lot) {
  {
    const std::lock_guard<std::mutex> garde(lot.verrou);
    if (!lot.aReprendre.empty()) {
      const std::size_t rang = lot.aReprendre.back();
      lot.aReprendre.pop_back();
      return rang;
    }
  }
  const std::size_t i = lot.suivant.fetch_add(1);
  if (i >= lot.rangs.size()) return std::nullopt;
  return lot.rangs[i];
}

int Attendre(Lot& lot, pid_t pid) {
  int statut = 0;
  while (waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
  }
  {
    const std::lock_guard<std::mutex> garde(lot.verrou);
    lot.enCours.erase(pid);
  }
  lot.uneDeFinie.notify_all();
  return statut;
}

// One lane: image after image, a job's whole life, one conversion at a time.
void Voie(Lot& lot) {
  // Not before every lane has been made: how many there are decides a retreat.
  { const std::lock_guard<std::mutex> garde(lot.verrou); }
  bool retraite = false;
  while (!Arrete(lot) && !retraite) {
    const std::optional<std::size_t> rang = Suivante(lot);
    if (!rang) break;
    const std::string nom(lot.noms[*rang]);
    Debut debut = Commencer(lot.consigne, lot.commande, nom, lot.instantanes ? &*lot.instantanes : nullptr);
    if (!debut.tache) {
      Enregistrer(lot, nom, debut.bilan);
      continue;
    }
    std::optional<Debut> lance = Lancer(lot, std::move(debut.tache), *rang, retraite);
    if (!lance) continue;
    if (!lance->tache) {
      Enregistrer(lot, nom, lance->bilan);
      continue;
    }
    const int statut = Attendre(lot, Pid(*lance->tache));
    Enregistrer(lot, nom, Achever(*lance->tache, statut));
  }
  {
    const std::lock_guard<std::mutex> garde(lot.verrou);
    lot.finies.emplace_back(pthread_self(), retraite);
  }
  [[maybe_unused]] const ssize_t n = write(lot.reveil[1].fd(), "", 1);
}

// The lanes that have ended, joined: those that gave way are then gone, their room
// free for a conversion. How many were.
std::size_t Rejoindre(Lot& lot) {
  std::vector<std::pair<pthread_t, bool>> finies;
  {
    const std::lock_guard<std::mutex> garde(lot.verrou);
    finies.swap(lot.finies);
  }
  for (const auto& [fil, retraite] : finies) pthread_join(fil, nullptr);
  const std::lock_guard<std::mutex> garde(lot.verrou);
  for (const auto& [fil, retraite] : finies) lot.sortantes -= retraite ? 1 : 0;
  lot.uneDeFinie.notify_all();
  return finies.size();
}

void* LancerLaVoie(void* lot) {
  Voie(*static_cast<Lot*>(lot));
  return nullptr;
}

// The lanes started, as many as asked for and the system gives; false, errno set, when
// it gives none.
bool Ouvrir(Lot& lot, std::size_t voies, std::vector<pthread_t>& fils) {
  const std::lock_guard<std::mutex> garde(lot.verrou);
  pthread_attr_t attributs;
  pthread_attr_init(&attributs);
  pthread_attr_setstacksize(&attributs, kPileDUneVoie);
  for (std::size_t i = 0; i < voies; ++i) {
    pthread_t f;
    const int erreur = pthread_create(&f, &attributs, LancerLaVoie, &lot);
    if (erreur != 0) {
      errno = erreur;
      break;
    }
    fils.push_back(f);
  }
  pthread_attr_destroy(&attributs);
  lot.voies = fils.size();
  return !fils.empty();
}

// Stops what runs, and wakes the lanes that wait for a process.
void Arreter(Lot& lot) {
  const std::lock_guard<std::mutex> garde(lot.verrou);
  lot.arrete = true;
  for (const pid_t pid : lot.enCours) {
    kill(pid, SIGTERM);
    kill(pid, SIGCONT);  // a stopped one could not die
  }
  lot.uneDeFinie.notify_all();
}

// Once the batch stopped, the images it had not looked at: those complete are counted
// so, the others not begun. A second stop ends the count.
void CompterLeReste(Lot& lot) {
  if (lot.consigne.mode == Mode::Lister || lot.consigne.mode == Mode::Preparer) return;
  const int premier = SignauxRecus();
  for (std::size_t i = std::min(lot.suivant.load(), lot.rangs.size()); i < lot.rangs.size(); ++i) {
    if (EstComplete(lot.consigne, std::string(lot.noms[lot.rangs[i]]))) lot.avancement.CompterComplete();
    // A second stop comes in here, where nothing else waits.
    if (i % 256 == 0) AttendreUnSignal(0, -1);
    if (SignauxRecus() != premier) break;
  }
}

}  // namespace

int ConversionsPossibles(int demandees) {
  const long voulues = demandees > 0 ? demandees : Processeurs();
  rlimit fichiers;
  if (getrlimit(RLIMIT_NOFILE, &fichiers) != 0 || fichiers.rlim_cur == RLIM_INFINITY) return static_cast<int>(voulues);
  const long permises = (static_cast<long>(fichiers.rlim_cur) - kReserves) / kParConversion;
  return static_cast<int>(std::clamp(permises, 1L, voulues));
}

int Mener(const Consigne& consigne, const Noms& noms, const std::vector<std::size_t>& rangs, int conversions) {
  IntercepterLesSignaux();
  Lot lot(consigne, noms, rangs);
  int tube[2];
  if (pipe2(tube, O_CLOEXEC | O_NONBLOCK) != 0) {
    lot.avancement.Dire(kPrefixe + Erreur("demarrage", errno) + "\n", true);
    return 2;
  }
  lot.reveil[0] = Descripteur{tube[0]};
  lot.reveil[1] = Descripteur{tube[1]};
  // -n and -p run no conversion: one lane, which writes the names in their order.
  const bool liste = consigne.mode == Mode::Lister || consigne.mode == Mode::Preparer;
  if (consigne.mode == Mode::Lister) lot.instantanes.emplace(noms, rangs);
  const std::size_t voies = liste ? 1 : std::min<std::size_t>(static_cast<std::size_t>(conversions), rangs.size());
  lot.avancement.Afficher();
  std::vector<pthread_t> fils;
  if (voies > 0 && !Ouvrir(lot, voies, fils)) {
    lot.avancement.Dire(kPrefixe + Erreur("demarrage", errno) + "\n", true);
    return 2;
  }
  bool arret = false;
  for (std::size_t finies = 0; finies < fils.size();) {
    AttendreUnSignal(lot.avancement.AttenteMs(), lot.reveil[0].fd());
    char octets[64];
    while (read(lot.reveil[0].fd(), octets, sizeof octets) > 0) {
    }
    finies += Rejoindre(lot);
    if (SignalRecu() != 0 && !arret) {
      arret = true;
      Arreter(lot);
    }
    const std::lock_guard<std::mutex> garde(lot.verrou);
    lot.avancement.Afficher();
  }
  if (Arrete(lot)) CompterLeReste(lot);
  const int signal = SignalRecu();
  lot.avancement.Dire(lot.avancement.Resume(consigne.mode, signal), true);
  if (!lot.sortie.Vider()) {
    lot.avancement.Dire(kPrefixe + Erreur("ecriture des noms", errno) + "\n", true);
    lot.statut = 2;
  }
  if (signal != 0) MourirDe(signal);
  return lot.statut;
}
