#include "lot/ordonnanceur.hpp"

#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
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
  std::vector<pid_t> enCours;  // room made for one per lane: started, a conversion is noted without allocating
  std::size_t voies = 0;  // the lanes still going
  std::vector<std::size_t> aReprendre;  // images a lane gave up, for another (under a process limit)
  // Lanes ended, not yet joined, and whether each gave way; then those being joined.
  // Room for all, made before: a lane ends without allocating.
  std::vector<std::pair<pthread_t, bool>> finies, aJoindre;
  std::size_t sortantes = 0;  // lanes that gave way, not yet gone
  // The images the lanes work on, each its directory and base name: two spellings the
  // names could not tell apart (a directory made after they were read, a link to it)
  // are one image, which one lane does at a time. A record lock, the process's, would
  // not keep two lanes apart.
  std::set<std::tuple<dev_t, ino_t, std::string>> enTravail;
  // The first thread's rounds of waiting, and the lanes that wait for one to begin and
  // end: a stop pending then is known once it ends.
  std::uint64_t tours = 0;
  std::size_t attendentUnTour = 0;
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
    // No reader for the names: the images after are not looked at, nor their depots
    // made ready for nobody.
    if (lot.sortie.EnErreur()) lot.arrete = true;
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
        lot.enCours.push_back(pid);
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

// The next image for a lane: one given back first. None left, the lane is no longer
// counted among those going, under the same lock: a lane gives its image back only
// while another goes on that will take it.
std::optional<std::size_t> Suivante(Lot& lot) {
  const std::lock_guard<std::mutex> garde(lot.verrou);
  if (!lot.aReprendre.empty()) {
    const std::size_t rang = lot.aReprendre.back();
    lot.aReprendre.pop_back();
    return rang;
  }
  const std::size_t i = lot.suivant.fetch_add(1);
  if (i < lot.rangs.size()) return lot.rangs[i];
  --lot.voies;
  return std::nullopt;
}

// A conversion killed by a signal may have been killed by a stop sent to the whole
// group, which the first thread, the only one that takes signals, may not have taken
// yet: the lane starts no other before it has gone round once more (a wait begun now
// takes any signal pending).
void AttendreUnTour(Lot& lot) {
  std::unique_lock<std::mutex> garde(lot.verrou);
  const std::uint64_t depuis = lot.tours;
  ++lot.attendentUnTour;
  [[maybe_unused]] const ssize_t n = write(lot.reveil[1].fd(), "", 1);
  lot.uneDeFinie.wait(garde, [&] { return lot.tours >= depuis + 2; });
  --lot.attendentUnTour;
}

int Attendre(Lot& lot, pid_t pid) {
  int statut = 0;
  while (waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
  }
  {
    const std::lock_guard<std::mutex> garde(lot.verrou);
    lot.enCours.erase(std::find(lot.enCours.begin(), lot.enCours.end(), pid));
  }
  lot.uneDeFinie.notify_all();
  return statut;
}

// An image refused for want of memory, said without allocating any.
void Manquer(Lot& lot, std::string_view nom) {
  const std::lock_guard<std::mutex> garde(lot.verrou);
  lot.avancement.Compter(Bilan(Issue::Refusee));
  lot.statut = 2;
  char ligne[512];
  const int n = std::snprintf(ligne, sizeof ligne, "%sechec de %.*s : %s\n", kPrefixe,
                              static_cast<int>(std::min<std::size_t>(nom.size(), 300)), nom.data(), std::strerror(ENOMEM));
  [[maybe_unused]] const ssize_t ecrit = write(STDERR_FILENO, ligne, static_cast<std::size_t>(std::min(n, 511)));
}

// An image as the lanes tell it apart: its directory (looked at once for the names of
// one directory in a row) and its base name; the spelling itself when its directory
// cannot be looked at.
class Identifier {
 public:
  std::tuple<dev_t, ino_t, std::string> operator()(std::string_view nom) {
    const std::size_t barre = nom.rfind('/');
    const std::string_view prefixe = barre == std::string_view::npos ? std::string_view() : nom.substr(0, barre + 1);
    if (!vu_ || prefixe != prefixe_) {
      prefixe_ = prefixe;
      struct stat etat;
      vu_ = stat(prefixe.empty() ? "." : prefixe_.c_str(), &etat) == 0;
      dossier_ = etat;
    }
    if (!vu_) return {0, 0, std::string(nom)};
    return {dossier_.st_dev, dossier_.st_ino, std::string(nom.substr(prefixe.size()))};
  }

 private:
  std::string prefixe_;
  bool vu_ = false;
  struct stat dossier_ {};
};

// The image is this lane's until it is done; another lane working on it under another
// spelling is waited for.
void Prendre(Lot& lot, const std::tuple<dev_t, ino_t, std::string>& image) {
  std::unique_lock<std::mutex> garde(lot.verrou);
  lot.uneDeFinie.wait(garde, [&] { return !lot.enTravail.contains(image); });
  lot.enTravail.insert(image);
}

void Rendre(Lot& lot, const std::tuple<dev_t, ino_t, std::string>& image) {
  {
    const std::lock_guard<std::mutex> garde(lot.verrou);
    lot.enTravail.erase(image);
  }
  lot.uneDeFinie.notify_all();
}

// An image's whole job: looked at, converted when it must be, put in place. False when
// the lane gives way.
bool Faire(Lot& lot, std::size_t rang, const std::string& nom) {
  Debut debut = Commencer(lot.consigne, lot.commande, nom, lot.instantanes ? &*lot.instantanes : nullptr);
  if (!debut.tache) {
    Enregistrer(lot, nom, debut.bilan);
    return true;
  }
  bool retraite = false;
  std::optional<Debut> lance = Lancer(lot, std::move(debut.tache), rang, retraite);
  if (!lance) return !retraite;
  if (!lance->tache) {
    Enregistrer(lot, nom, lance->bilan);
    return true;
  }
  const int statut = Attendre(lot, Pid(*lance->tache));
  if (WIFSIGNALED(statut)) AttendreUnTour(lot);
  Enregistrer(lot, nom, Achever(*lance->tache, statut));
  return true;
}

// One lane: image after image, a job's whole life, one conversion at a time.
void Voie(Lot& lot) {
  // Not before every lane has been made: how many there are decides a retreat.
  { const std::lock_guard<std::mutex> garde(lot.verrou); }
  Identifier identifier;
  bool retraite = false, epuisee = false;
  while (!Arrete(lot) && !retraite) {
    const std::optional<std::size_t> rang = Suivante(lot);
    epuisee = !rang;
    if (epuisee) break;
    const std::string_view nom = lot.noms[*rang];
    std::optional<std::tuple<dev_t, ino_t, std::string>> image;
    try {
      image = identifier(nom);
      Prendre(lot, *image);
      retraite = !Faire(lot, *rang, std::string(nom));
    } catch (const std::bad_alloc&) {
      // Out of memory (an address-space limit): the image refused, and the lane gives
      // way when others remain, its stack and buffers freed for them.
      Manquer(lot, nom);
      const std::lock_guard<std::mutex> garde(lot.verrou);
      retraite = lot.voies > 1;
      if (retraite) --lot.voies, ++lot.sortantes;
    }
    if (image) Rendre(lot, *image);
  }
  {
    const std::lock_guard<std::mutex> garde(lot.verrou);
    // Stopped: not counted among the lanes going either (given way, or no image left,
    // it is no longer).
    if (!retraite && !epuisee) --lot.voies;
    lot.finies.emplace_back(pthread_self(), retraite);
  }
  [[maybe_unused]] const ssize_t n = write(lot.reveil[1].fd(), "", 1);
}

// The lanes that have ended, joined: those that gave way are then gone, their room
// free for a conversion. How many were.
std::size_t Rejoindre(Lot& lot) {
  {
    const std::lock_guard<std::mutex> garde(lot.verrou);
    lot.aJoindre.assign(lot.finies.begin(), lot.finies.end());
    lot.finies.clear();
  }
  for (const auto& [fil, retraite] : lot.aJoindre) pthread_join(fil, nullptr);
  const std::lock_guard<std::mutex> garde(lot.verrou);
  for (const auto& [fil, retraite] : lot.aJoindre) lot.sortantes -= retraite ? 1 : 0;
  lot.uneDeFinie.notify_all();
  return lot.aJoindre.size();
}

void* LancerLaVoie(void* lot) {
  Voie(*static_cast<Lot*>(lot));
  return nullptr;
}

// The lanes started, as many as asked for and the system gives; false, errno set, when
// it gives none.
bool Ouvrir(Lot& lot, std::size_t voies, std::vector<pthread_t>& fils) {
  const std::lock_guard<std::mutex> garde(lot.verrou);
  fils.reserve(voies);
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
  lot.enCours.reserve(fils.size());
  lot.finies.reserve(fils.size());
  lot.aJoindre.reserve(fils.size());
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
#ifdef __GLIBC__
  // One heap for each lane would take tens of megabytes of addresses each; the lanes
  // mostly wait on the system, not on each other's allocations.
  mallopt(M_ARENA_MAX, 4);
#endif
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
    bool attendu;
    {
      const std::lock_guard<std::mutex> garde(lot.verrou);
      attendu = lot.attendentUnTour > 0;
    }
    // Woken by the pipe, the wait took no signal: one pending is taken now.
    if (attendu) AttendreUnSignal(0, -1);
    finies += Rejoindre(lot);
    if (SignalRecu() != 0 && !arret) {
      arret = true;
      Arreter(lot);
    }
    const std::lock_guard<std::mutex> garde(lot.verrou);
    lot.avancement.Afficher();
    ++lot.tours;
    // A lane waits for the round after this one: it begins at once.
    if (lot.attendentUnTour > 0) {
      [[maybe_unused]] const ssize_t n = write(lot.reveil[1].fd(), "", 1);
    }
    lot.uneDeFinie.notify_all();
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
