#include "lot/ordonnanceur.hpp"

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <utility>

#include "lot/avancement.hpp"
#include "lot/citation.hpp"
#include "lot/demarrage.hpp"
#include "lot/erreur.hpp"
#include "lot/options.hpp"
#include "lot/ressources.hpp"
#include "lot/sortie.hpp"

namespace {

// A stop comes in while the batch passes over many images without waiting on any.
constexpr std::size_t kImagesEntreDeuxSignaux = 256;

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
  Sortie noms;                              // listed by -n and -p
  std::map<pid_t, TacheEnCours> enCours;
  TacheEnCours enAttente;                   // ready, waiting for a process to be had
  std::optional<Instantanes> instantanes;   // with -n
  bool arrete = false;                      // no conversion is started any more
  int statut = 0;
};

// How one image ended: its failure said at once, its status counted in.
void Enregistrer(Lot& lot, const std::string& nom, const Bilan& bilan) {
  lot.avancement.Compter(bilan);
  if (bilan.liste) {
    lot.noms.Ecrire(nom);
    lot.noms.Ecrire(std::string_view("\0", 1));
  }
  switch (bilan.issue) {
    case Issue::Complete: return;
    case Issue::Echouee: lot.statut = std::max(lot.statut, 1); break;
    case Issue::Refusee: lot.statut = 2; break;
    case Issue::Impossible:
      lot.statut = 2;
      lot.arrete = true;
      lot.avancement.Dire(kPrefixe + bilan.raison + ", le lot s'arrete\n");
      return;
  }
  lot.avancement.Dire(kPrefixe + std::string("echec de ") + Citer(nom) + " : " + bilan.raison + "\n");
  // Every later conversion would fail the same way: the next run goes on.
  if (!bilan.manque.empty() && !lot.arrete) {
    lot.arrete = true;
    lot.avancement.Dire(kPrefixe + bilan.manque + ", le lot s'arrete\n");
  }
}

bool Arrete(const Lot& lot) { return SignalRecu() != 0 || lot.arrete; }

void Recolter(Lot& lot) {
  int statut;
  pid_t pid;
  while ((pid = waitpid(-1, &statut, WNOHANG)) > 0) {
    const auto tache = lot.enCours.find(pid);
    // A child the runner did not start (its parent exec'd it with children of its own).
    if (tache == lot.enCours.end()) continue;
    const std::string nom = Nom(*tache->second);
    const Bilan bilan = Achever(*tache->second, statut);
    lot.enCours.erase(tache);
    Enregistrer(lot, nom, bilan);
  }
}

void ArreterLesConversions(const Lot& lot) {
  for (const auto& [pid, tache] : lot.enCours) {
    kill(pid, SIGTERM);
    kill(pid, SIGCONT);  // a stopped one could not die
  }
}

// Starts what may be started now: the conversion waiting for a process first.
void Lancer(Lot& lot, const Noms& noms, const std::vector<std::size_t>& rangs, std::size_t& suivant,
            std::size_t conversions) {
  while (!Arrete(lot) && lot.enCours.size() < conversions && (lot.enAttente || suivant < rangs.size())) {
    const bool autres = !lot.enCours.empty();
    const bool relance = static_cast<bool>(lot.enAttente);
    const std::string nom = relance ? Nom(*lot.enAttente) : std::string(noms[rangs[suivant]]);
    Debut debut = relance ? Relancer(std::move(lot.enAttente), lot.commande, autres)
                          : Commencer(lot.consigne, lot.commande, nom, autres,
                                      lot.instantanes ? &*lot.instantanes : nullptr);
    if (!relance && ++suivant % kImagesEntreDeuxSignaux == 0) AttendreUnSignal(0);
    if (debut.attend) {
      lot.enAttente = std::move(debut.tache);
      return;
    }
    if (debut.tache)
      lot.enCours.emplace(Pid(*debut.tache), std::move(debut.tache));
    else
      Enregistrer(lot, nom, debut.bilan);
    lot.avancement.Afficher();
  }
}

// Once the batch stopped, the images it had not looked at: those complete are counted
// so, the others not begun. A second stop ends the count.
void CompterLeReste(Lot& lot, const Noms& noms, const std::vector<std::size_t>& rangs, std::size_t suivant) {
  if (lot.consigne.mode == Mode::Lister || lot.consigne.mode == Mode::Preparer) return;
  const int premier = SignauxRecus();
  for (std::size_t i = suivant; i < rangs.size() && SignauxRecus() <= premier + 1; ++i) {
    if (EstComplete(lot.consigne, std::string(noms[rangs[i]]))) lot.avancement.CompterComplete();
    if ((i + 1) % kImagesEntreDeuxSignaux == 0) AttendreUnSignal(0);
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
  Lot lot{consigne, CommandeDe(consigne), Avancement(rangs.size(), isatty(STDERR_FILENO) == 1), {}, {}, {}, {}};
  if (consigne.mode == Mode::Lister) lot.instantanes.emplace(noms, rangs);
  bool arret = false;
  std::size_t suivant = 0;
  for (;;) {
    Lancer(lot, noms, rangs, suivant, static_cast<std::size_t>(conversions));
    if (lot.enCours.empty() && ((suivant == rangs.size() && !lot.enAttente) || Arrete(lot))) break;
    if (SignalRecu() != 0 && !arret) {
      arret = true;
      ArreterLesConversions(lot);
    }
    AttendreUnSignal(lot.avancement.AttenteMs());
    if (EnfantsFinis()) Recolter(lot);
    lot.avancement.Afficher();
  }
  if (lot.enAttente) Renoncer(std::move(lot.enAttente));
  if (Arrete(lot)) CompterLeReste(lot, noms, rangs, suivant);
  const int signal = SignalRecu();
  lot.avancement.Dire(lot.avancement.Resume(consigne.mode, signal), true);
  if (!lot.noms.Vider()) {
    lot.avancement.Dire(kPrefixe + Erreur("ecriture des noms", errno) + "\n", true);
    lot.statut = 2;
  }
  if (signal != 0) MourirDe(signal);
  return lot.statut;
}
