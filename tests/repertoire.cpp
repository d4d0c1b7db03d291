/*
 * Builds the texts and directory states the end-to-end tests expect, and runs the program in a
 * temporary directory made anew for each test. A run's settings are filled in by the test,
 * completed by Ici with the program, its arguments and the directory, then handed to the free
 * function Lancer. The harder scenarios hang callbacks on those settings, which act while the
 * program runs: they feed a FIFO, look at its descriptors in /proc or hold back reading.
 * Afterwards Lire turns the directory into a map that compares directly with the expected one.
 */
#include "repertoire.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "lanceur.hpp"
#include "reference.hpp"

namespace fs = std::filesystem;

void PrintTo(const Etat& etat, std::ostream* flux) {
  for (const auto& [nom, contenu] : etat) {
    *flux << "\n  " << nom << ": ";
    if (contenu.size() <= 32) {
      *flux << testing::PrintToString(contenu);
      continue;
    }
    std::uint32_t somme = 2166136261u;
    for (unsigned char octet : contenu) somme = (somme ^ octet) * 16777619u;
    *flux << contenu.size() << " bytes, FNV-1a " << std::hex << somme << std::dec;
  }
}

void PrintTo(const CasFermes& c, std::ostream* f) {
  *f << "closed:" << (c.entree ? " stdin" : "") << (c.sortie ? " stdout" : "") << (c.erreurs ? " stderr" : "");
}

std::vector<CasFermes> CasDeDescripteursFermes() {
  return {{true, false, false}, {false, true, false}, {false, false, true}, {true, true, true}, {true, false, true}};
}

std::string Compte(std::int32_t pixels) { return "Nombre de pixels a convertir " + std::to_string(pixels) + " \n"; }

std::string Conversion(std::int32_t pixels) {
  return Compte(pixels) + LignesReference(0, pixels) + "Fin de la conversion\n";
}

std::string Existe(const std::string& nom) { return "Le fichier " + nom + " existe deja \n"; }

std::string Motif(std::size_t taille) {
  std::string octets;
  for (std::size_t i = 0; i < taille; ++i) octets += static_cast<char>(i);
  return octets;
}

std::string Contenu(const fs::path& chemin) {
  std::ifstream fichier(chemin, std::ios::binary);
  // Reading up to the end, without asking for the size first, also suits files under /proc, which
  // report a size of 0.
  return {std::istreambuf_iterator<char>(fichier), {}};
}

Etat Decoupe(const std::string& nom, const std::string& entree, std::size_t pixels) {
  // Only the planes are cut to the pixel count; the input is expected back whole. With 20 bytes
  // and 4 pixels, 12 bytes are split, 4 to a plane, and .pic keeps all 20.
  const std::string lu = entree.substr(0, 3 * pixels);
  return {{nom + ".pic", entree},
          {nom + ".r", PlanReference(lu, 0)},
          {nom + ".v", PlanReference(lu, 1)},
          {nom + ".b", PlanReference(lu, 2)}};
}

void Repertoire::SetUp() {
  std::string modele = (fs::temp_directory_path() / "separer-plans-XXXXXX").string();
  ASSERT_NE(mkdtemp(modele.data()), nullptr);
  // Without links: the paths of the run's open files are compared with it.
  repertoire_ = fs::canonical(modele);
  // mkdtemp creates the directory with mode 0700, which would shut out the runs made as nobody.
  fs::permissions(repertoire_, fs::perms(0755));
}

void Repertoire::TearDown() {
  std::error_code ignoree;
  // Tests leave read-only directories and files without permissions, which could block the
  // removal. Links are skipped because fs::permissions follows them and would change the target,
  // /dev/zero for instance.
  for (const auto& entree : fs::recursive_directory_iterator(repertoire_, ignoree))
    if (!entree.is_symlink()) fs::permissions(entree.path(), fs::perms(0755), ignoree);
  fs::remove_all(repertoire_, ignoree);
}

void Repertoire::Creer(const std::string& nom, const std::string& contenu) const {
  std::ofstream(Chemin(nom), std::ios::binary) << contenu;
}

Etat Repertoire::Lire() const {
  Etat etat;
  for (const auto& entree : fs::recursive_directory_iterator(repertoire_)) {
    const std::string nom = entree.path().lexically_relative(repertoire_).string();
    // Links must be tested first, since the two other tests follow them: a link to a file would be
    // recorded as that file's content. A FIFO matches no branch and gets no entry, so it is never
    // opened here.
    if (entree.is_symlink())
      etat[nom] = "-> " + fs::read_symlink(entree.path()).string();
    else if (entree.is_directory())
      etat[nom] = "<dir>";
    else if (entree.is_regular_file())
      etat[nom] = Contenu(entree.path());
  }
  return etat;
}

Lancement Repertoire::Ici(std::vector<std::string> arguments, Lancement lancement) const {
  lancement.programme = programme_;
  lancement.arguments = std::move(arguments);
  lancement.repertoire = repertoire_.string();
  return lancement;
}

Resultat Repertoire::Lancer(std::vector<std::string> arguments, Lancement lancement) const {
  // The leading :: is needed to reach the free function, which this member hides.
  Resultat resultat = ::Lancer(Ici(std::move(arguments), std::move(lancement)));
  EXPECT_EQ(resultat.erreurs, "") << "nothing goes to standard error";
  return resultat;
}

int Repertoire::OuvrirFifo(const std::string& nom, std::size_t octets) const {
  EXPECT_EQ(mkfifo(Chemin(nom).c_str(), 0644), 0);
  const int fd = open(Chemin(nom).c_str(), O_RDWR | O_NONBLOCK);
  EXPECT_GE(fd, 0);
  // F_SETPIPE_SZ returns the capacity actually set, so this checks that the data fits, not just
  // that the call succeeded.
  EXPECT_GE(fcntl(fd, F_SETPIPE_SZ, 1 << 20), static_cast<int>(octets));
  return fd;
}

std::pair<Resultat, std::string> Repertoire::LancerEnDeuxMorceaux(std::vector<std::string> arguments,
                                                                  const std::string& fifo, const std::string& debut,
                                                                  const std::string& attente,
                                                                  const std::string& suite) const {
  const int ecrivain = OuvrirFifo(fifo, debut.size() + suite.size());
  EXPECT_EQ(write(ecrivain, debut.data(), debut.size()), static_cast<ssize_t>(debut.size()));
  bool envoyee = false;
  Lancement lancement;
  lancement.secondesMax = 10;
  lancement.surSortie = [&](const std::string& sortie, int) {
    // The comparison is exact, so the second piece leaves only when the report has stopped at
    // precisely this text, and the flag keeps it from being sent twice.
    if (envoyee || sortie != attente) return;
    envoyee = true;
    EXPECT_EQ(write(ecrivain, suite.data(), suite.size()), static_cast<ssize_t>(suite.size()));
  };
  Resultat resultat = Lancer(std::move(arguments), lancement);
  EXPECT_TRUE(envoyee) << "the report never read as awaited";
  std::string reste(suite.size() + debut.size(), '\0');
  // The buffer can hold everything ever written. With "ABCD" then "EFGHIJKL" and 2 pixels, 6 of
  // the 12 bytes are consumed and "GHIJKL" is left. On an empty FIFO the non-blocking read returns
  // -1, which becomes an empty string.
  reste.resize(std::max<ssize_t>(0, read(ecrivain, reste.data(), reste.size())));
  close(ecrivain);
  return {resultat, reste};
}

Resultat Repertoire::LancerDescripteursFermes(const CasFermes& cas, std::vector<std::string> arguments,
                                              int ecrivain, const std::string& donnees) const {
  Lancement lancement;
  lancement.sansDev = true;
  lancement.entreeFermee = cas.entree;
  lancement.erreursFermees = cas.erreurs;
  if (cas.sortie) lancement.sortie = SortieStandard::Fermee;
  lancement.secondesMax = 20;
  std::map<int, std::string> standards;  // descriptor -> what it led to, while the run waited
  lancement.surDemarrage = [&](pid_t pid) {
    const fs::path descripteurs = fs::path("/proc") / std::to_string(pid) / "fd";
    const auto ici = [&](const fs::path& lien) {
      std::error_code absent;
      // A descriptor that is closed, or closes meanwhile, gives an empty path here instead of an
      // exception, and so does not count as one of the directory's.
      return fs::read_symlink(lien, absent).string().starts_with(repertoire_.string());
    };
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (bool ouverts = false; !ouverts && std::chrono::steady_clock::now() < limite;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::error_code ignoree;
      const fs::directory_iterator liens(descripteurs, ignoree);
      ouverts = std::count_if(fs::begin(liens), fs::end(liens), [&](const auto& lien) { return ici(lien); }) >= 4;
    }
    // A file is opened on the lowest free descriptor, then moved off it: that instant
    // may be seen. Placed for good, it would stay there while the run waits.
    const auto stable = std::chrono::steady_clock::now() + std::chrono::seconds(kSousEmulateur ? 10 : 2);
    const auto propres = [&] {
      for (int fd = 0; fd <= 2; ++fd)
        if (ici(descripteurs / std::to_string(fd))) return false;
      return true;
    };
    while (!propres() && std::chrono::steady_clock::now() < stable)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (int fd = 0; fd <= 2; ++fd) {
      std::error_code absent;
      // A closed descriptor is stored as an empty string, which passes the check made after the
      // run.
      standards[fd] = fs::read_symlink(descripteurs / std::to_string(fd), absent).string();
    }
    EXPECT_EQ(write(ecrivain, donnees.data(), donnees.size()), static_cast<ssize_t>(donnees.size()));
  };
  const Resultat resultat = Lancer(std::move(arguments), lancement);
  EXPECT_EQ(standards.size(), 3u) << "the run was never seen waiting";
  for (const auto& [fd, cible] : standards)
    EXPECT_FALSE(cible.starts_with(repertoire_.string())) << "descriptor " << fd << " is " << cible;
  EXPECT_EQ(resultat.statut, cas.sortie ? 1 : 0);
  return resultat;
}

void Repertoire::ManquerDeMemoire(std::vector<std::string> arguments, const std::string& complet) const {
  int arretes = 0, arretesApresUnTexte = 0;
  bool demarre = false, acheve = false;
  // From 1 MiB to 256 MiB in steps of 256 KiB: at most 1021 runs, ending at the first that prints
  // everything.
  for (rlim_t limite = 1 << 20; !acheve && limite <= rlim_t{256} << 20; limite += 256 << 10) {
    Lancement lancement;
    lancement.espaceMax = limite;
    // The member Lancer would fail the test on a loader's message to standard error, which is
    // acceptable while the program cannot yet start.
    const Resultat r = ::Lancer(Ici(arguments, lancement));
    // Below some limit the program cannot start: exec or the loader fails (127), or the
    // kernel kills the process it could not set up. Above it, it always starts.
    const bool pasDemarre = r.statut == 127 || r.statut == 128 + SIGSEGV || r.statut == 128 + SIGKILL;
    // Once one run has started, this exemption ends for good: a later 127 or kill is then checked
    // as a failure.
    if (!demarre && pasDemarre && r.sortie.empty()) continue;
    demarre = true;
    SCOPED_TRACE(testing::Message() << "address space " << limite);
    // This holds for the complete run too, so `complet` must be the report of a run that fails
    // anyway, such as one whose input cannot be opened.
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.erreurs, "");
    EXPECT_TRUE(complet.starts_with(r.sortie)) << r.sortie.size() << " bytes";
    acheve = r.sortie == complet;
    arretes += !acheve;
    arretesApresUnTexte += !acheve && !r.sortie.empty();
  }
  EXPECT_TRUE(acheve);
  EXPECT_GT(arretes, 0) << "no limit let the program start and then ran it out of memory";
  // What was printed before memory ran out is sent out, not lost with the buffer.
  EXPECT_GT(arretesApresUnTexte, 0) << "no run out of memory showed what it had printed";
}

// Full to the byte a pipe never is: each write leaves its last page partly filled.
Lancement Repertoire::LecteurLentSurTubeNonBloquant(bool& plein) {
  Lancement lancement;
  lancement.sortie = SortieStandard::TubeNonBloquant;
  plein = false;
  lancement.surSortie = [&plein](const std::string&, int tube) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Asked at each call because the program may widen the pipe. At 1 MiB the threshold below is
    // 917504 bytes, seven eighths.
    const int capacite = fcntl(tube, F_GETPIPE_SZ);
    // FIONREAD gives the bytes waiting unread. Once `plein` is set, later calls skip this loop and
    // only the 1 ms pause remains, which keeps the reader slow. The lambda holds `plein` by
    // reference, so the caller's variable must outlive the run.
    for (int enAttente = 0; !plein && std::chrono::steady_clock::now() < limite;
         std::this_thread::sleep_for(std::chrono::milliseconds(1)))
      plein = ioctl(tube, FIONREAD, &enAttente) == 0 && enAttente >= capacite / 8 * 7;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  return lancement;
}
