// End-to-end runs of separer-plans, each in a fresh directory: standard output byte for
// byte, the exit status, and every file left behind.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "execution.hpp"
#include "lanceur.hpp"
#include "reference.hpp"
#include "repertoire.hpp"

namespace fs = std::filesystem;

namespace {

std::string Entete(const std::string& nom) {
  return "Le nom generique des fichiers est : " + nom + "\nEntree : " + nom + ".pic\nSortie : " + nom + ".r , " +
         nom + ".v , " + nom + ".b\n";
}

class Commande : public Repertoire {
 protected:
  Commande() : Repertoire(kSeparerPlans) {}
};

// --- Command line -----------------------------------------------------------------

class NombreDArguments : public Commande, public testing::WithParamInterface<std::vector<std::string>> {};

// Nor is the pipe on standard output widened: the run does not go on.
TEST_P(NombreDArguments, OtherThanThreeIsRefusedBeforeAnythingElse) {
  Creer("img.pic", "ABC");
  int taille = 0;
  Lancement lancement;
  lancement.surSortie = [&](const std::string&, int tube) { taille = std::max(taille, fcntl(tube, F_GETPIPE_SZ)); };
  const Resultat r = Lancer(GetParam(), lancement);
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, kErreurParametres);
  EXPECT_EQ(Lire(), (Etat{{"img.pic", "ABC"}}));
  EXPECT_LT(taille, 1 << 20) << "pipe size";
}

INSTANTIATE_TEST_SUITE_P(Cas, NombreDArguments,
                         testing::Values(std::vector<std::string>{}, std::vector<std::string>{"img"},
                                         std::vector<std::string>{"img", "1"},
                                         std::vector<std::string>{"img", "1", "1", "1"},
                                         std::vector<std::string>{"img", "1", "1", "1", "1"}));

// --- Complete conversions ---------------------------------------------------------

struct CasConversion {
  std::string Dim1, Dim2;
  std::string entree;
  std::int32_t pixels;
};

void PrintTo(const CasConversion& c, std::ostream* f) { *f << c.Dim1 << " x " << c.Dim2 << ", " << c.entree.size() << " bytes"; }

class Conversions : public Commande, public testing::WithParamInterface<CasConversion> {};

TEST_P(Conversions, SplitEveryPixelAndReportEachOne) {
  const CasConversion& cas = GetParam();
  Creer("img.pic", cas.entree);
  const Resultat r = Lancer({"img", cas.Dim1, cas.Dim2});
  EXPECT_EQ(r.statut, 0);
  EXPECT_TRUE(r.sortie == Entete("img") + Conversion(cas.pixels)) << r.sortie.substr(0, 400);
  EXPECT_EQ(Lire(), Decoupe("img", cas.entree, cas.pixels));
}

INSTANTIATE_TEST_SUITE_P(
    Cas, Conversions,
    testing::Values(CasConversion{"1", "1", "ABC", 1}, CasConversion{"2", "3", Motif(18), 6},
                    CasConversion{"3", "2", std::string("\n\r\0\xff\n\r\0\xff\n\r\0\xff\n\r\0\xff\n\r", 18), 6},
                    CasConversion{"-2", "-3", Motif(18), 6}, CasConversion{"12abc", "1", Motif(36), 12},
                    CasConversion{" 2", "+2", Motif(12), 4},
                    CasConversion{"2", "2", Motif(20), 4},  // bytes beyond the pixels are ignored
                    CasConversion{"300", "300", Aleatoire(3 * 90000), 90000},
                    CasConversion{"4294967297", "5", Motif(15), 5}));

struct CasSansPixel {
  std::string Dim1, Dim2;
  std::int32_t pixels;
};

void PrintTo(const CasSansPixel& c, std::ostream* f) { *f << c.Dim1 << " x " << c.Dim2; }

class SansPixel : public Commande, public testing::WithParamInterface<CasSansPixel> {};

TEST_P(SansPixel, CountsOfZeroOrLessConvertNothing) {
  Creer("img.pic", Motif(30));
  const CasSansPixel& cas = GetParam();
  const Resultat r = Lancer({"img", cas.Dim1, cas.Dim2});
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, Entete("img") + Compte(cas.pixels) + "Fin de la conversion\n");
  EXPECT_EQ(Lire(), Decoupe("img", Motif(30), 0));
}

INSTANTIATE_TEST_SUITE_P(Cas, SansPixel,
                         testing::Values(CasSansPixel{"0", "5", 0}, CasSansPixel{"abc", "3", 0},
                                         CasSansPixel{"-2", "3", -6}, CasSansPixel{"65536", "65536", 0},
                                         CasSansPixel{"65536", "32768", -2147483647 - 1},
                                         CasSansPixel{"2147483648", "1", -2147483647 - 1},
                                         CasSansPixel{"4294967295", "7", -7}));

TEST_F(Commande, NamesKeepTheirDirectoryAndExtensions) {
  fs::create_directory(repertoire_ / "out");
  Creer("out/img.pic", "ABC");
  Creer("x.pic.pic", "DEF");
  const std::string longNom(200, 'n');  // far beyond any fixed-size buffer
  Creer(longNom + ".pic", "GHI");

  EXPECT_EQ(Lancer({"out/img", "1", "1"}).sortie, Entete("out/img") + Conversion(1));
  EXPECT_EQ(Lancer({"x.pic", "1", "1"}).sortie, Entete("x.pic") + Conversion(1));
  EXPECT_EQ(Lancer({longNom, "1", "1"}).sortie, Entete(longNom) + Conversion(1));

  Etat attendu{{"out", "<dir>"}};
  for (const auto& [nom, contenu] : {std::pair{"out/img", "ABC"}, std::pair{"x.pic", "DEF"}})
    attendu.merge(Decoupe(nom, contenu, 1));
  attendu.merge(Decoupe(longNom, "GHI", 1));
  EXPECT_EQ(Lire(), attendu);
}

// --- Opening the input -------------------------------------------------------------

// 64-bit offsets even on a 32-bit system: a sparse input of 5 GiB whose first pixels
// are known opens, and they reach the planes.
TEST_F(Commande, InputLargerThan4GiBIsSplitFromItsStart) {
  Creer("img.pic", "ABCDEF");
  fs::resize_file(Chemin("img.pic"), std::uintmax_t{5} << 30);
  ASSERT_EQ(fs::file_size(Chemin("img.pic")), std::uintmax_t{5} << 30);
  const Resultat r = Lancer({"img", "2", "1"});
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, Entete("img") + Conversion(2));
  fs::remove(Chemin("img.pic"));  // not read into memory by Lire
  EXPECT_EQ(Lire(), (Etat{{"img.r", "AD"}, {"img.v", "BE"}, {"img.b", "CF"}}));
}

TEST_F(Commande, MissingInputIsReportedAndNothingIsCreated) {
  const Resultat r = Lancer({"img", "2", "3"});
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, Entete("img") + "Impossible d'ouvrir img.pic en lecture \n");
  EXPECT_EQ(Lire(), Etat{});
}

TEST_F(Commande, DirectoryAsInputIsRefusedBeforeAnyResultIsProbed) {
  fs::create_directory(repertoire_ / "img.pic");
  const Resultat r = Lancer({"img", "2", "3"});
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, Entete("img") + "Impossible d'ouvrir img.pic en lecture \n");
  EXPECT_EQ(Lire(), (Etat{{"img.pic", "<dir>"}}));
}

// Fields of /proc/PID/stat after the command name: state, parent, group, session,
// controlling terminal...
std::vector<std::string> ChampsStat(pid_t pid) {
  const std::string stat = Contenu(fs::path("/proc") / std::to_string(pid) / "stat");
  std::istringstream champs(stat.substr(stat.rfind(')') + 1));
  return {std::istream_iterator<std::string>(champs), {}};
}

// A terminal as the input, opened by a session leader that has none, must not become its
// controlling terminal: the terminal's hang-up and interrupt would then reach the run.
// Both commands open their inputs through the same code: one case here.
TEST_F(Commande, ATerminalAsInputNeverBecomesTheControllingTerminal) {
  const int maitre = posix_openpt(O_RDWR | O_NOCTTY);
  if (maitre < 0 || grantpt(maitre) != 0 || unlockpt(maitre) != 0) GTEST_SKIP() << "no pseudo-terminal here";
  fs::create_symlink(ptsname(maitre), repertoire_ / "img.pic");
  pid_t pid = -1;
  std::vector<std::string> stat;  // once the input is open, while the run waits on it
  Lancement lancement;
  lancement.sessionNouvelle = true;
  lancement.secondesMax = 10;
  lancement.surDemarrage = [&](pid_t enfant) { pid = enfant; };
  lancement.surSortie = [&](const std::string& sortie, int) {
    if (!stat.empty() || sortie != Entete("img") + Compte(1) + "0\n") return;
    stat = ChampsStat(pid);
    EXPECT_EQ(write(maitre, "ABC\n", 4), 4);  // a line: the terminal's default mode passes it on
  };
  const Resultat r = Lancer({"img", "1", "1"}, lancement);
  close(maitre);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, Entete("img") + Conversion(1));
  ASSERT_GE(stat.size(), 5u) << "the run was never seen waiting";
  EXPECT_EQ(stat[3], std::to_string(pid)) << "the run leads its session";
  EXPECT_EQ(stat[4], "0") << "controlling terminal";
  fs::remove(Chemin("img.pic"));
  EXPECT_EQ(Lire(), (Etat{{"img.r", "A"}, {"img.v", "B"}, {"img.b", "C"}}));
}

class NomRefuse : public Commande, public testing::WithParamInterface<std::size_t> {};

// Names longer than the system takes, one of them longer than any output buffer.
TEST_P(NomRefuse, GetsTheOpeningMessage) {
  const std::string nom(GetParam(), 'n');
  const Resultat r = Lancer({nom, "1", "1"});
  EXPECT_EQ(r.statut, 1);
  EXPECT_TRUE(r.sortie == Entete(nom) + "Impossible d'ouvrir " + nom + ".pic en lecture \n");
  EXPECT_EQ(Lire(), Etat{});
}

INSTANTIATE_TEST_SUITE_P(Longueurs, NomRefuse, testing::Values(300, 100000));

// Results are created with mode 0666 less the umask, as any file a command makes.
TEST_F(Commande, ResultsTakeTheModeTheUmaskLeaves) {
  for (const auto& [masque, mode] : {std::pair{0, 0666}, std::pair{027, 0640}}) {
    for (const char* plan : {"img.r", "img.v", "img.b"}) fs::remove(Chemin(plan));
    Creer("img.pic", Motif(18));
    Lancement lancement;
    lancement.masque = masque;
    EXPECT_EQ(Lancer({"img", "2", "3"}, lancement).statut, 0);
    for (const char* plan : {"img.r", "img.v", "img.b"})
      EXPECT_EQ(static_cast<int>(fs::status(Chemin(plan)).permissions()), mode) << plan << ", umask " << masque;
  }
}

// --- Results already present -----------------------------------------------------

class UnResultatPresent : public Commande, public testing::WithParamInterface<std::string> {};

// The one result taken is kept, the two others are still created, empty; a second run
// then finds all three taken.
TEST_P(UnResultatPresent, IsKeptAndTheOthersAreCreatedEmpty) {
  const std::string& pris = GetParam();
  Creer("img.pic", Motif(18));
  Creer(pris, "old");
  Resultat r = Lancer({"img", "2", "3"});
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, Entete("img") + Existe(pris));
  Etat apres{{"img.pic", Motif(18)}, {"img.r", ""}, {"img.v", ""}, {"img.b", ""}};
  apres[pris] = "old";
  EXPECT_EQ(Lire(), apres);

  r = Lancer({"img", "2", "3"});
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, Entete("img") + Existe("img.r") + Existe("img.v") + Existe("img.b"));
  EXPECT_EQ(Lire(), apres);
}

INSTANTIATE_TEST_SUITE_P(Noms, UnResultatPresent, testing::Values("img.r", "img.v", "img.b"));

// Whatever is at a result's name counts as present, is never opened or followed, even
// when no descriptor is left to open it with.
struct CasPresent {
  std::string nom;
  std::optional<rlim_t> descripteursMax;
};

void PrintTo(const CasPresent& c, std::ostream* f) { *f << c.nom << ", descriptors " << c.descripteursMax.value_or(0); }

class ResultatsPresents : public Commande, public testing::WithParamInterface<CasPresent> {};

TEST_P(ResultatsPresents, AreAllReportedInOrderAndLeftUntouched) {
  Creer("img.pic", Motif(18));
  Creer("cible", "target");
  Creer("img.r", "red");
  fs::create_directory(repertoire_ / "img.v");
  fs::create_symlink("absente", repertoire_ / "img.b");
  fs::create_symlink("cible", repertoire_ / "img.r.lien");
  fs::permissions(repertoire_ / "img.r", fs::perms::none);
  const Etat avant = Lire();
  Lancement lancement;
  lancement.descripteursMax = GetParam().descripteursMax;
  const Resultat r = Lancer({GetParam().nom, "2", "3"}, lancement);
  EXPECT_EQ(r.statut, 1);
  const std::string nom = GetParam().nom;
  EXPECT_EQ(r.sortie, Entete(nom) + Existe(nom + ".r") + Existe(nom + ".v") + Existe(nom + ".b"));
  EXPECT_EQ(Lire(), avant);
}

INSTANTIATE_TEST_SUITE_P(Cas, ResultatsPresents,
                         testing::Values(CasPresent{"img", std::nullopt}, CasPresent{"img", 4}));

TEST_F(Commande, LinkAtAResultNameIsNeverFollowed) {
  Creer("img.pic", Motif(18));
  Creer("cible", "target");
  fs::create_symlink("cible", repertoire_ / "img.r");
  fs::create_symlink("absente", repertoire_ / "img.v");
  const Resultat r = Lancer({"img", "2", "3"});
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, Entete("img") + Existe("img.r") + Existe("img.v"));
  EXPECT_EQ(Lire(), (Etat{{"img.pic", Motif(18)},
                          {"cible", "target"},
                          {"img.r", "-> cible"},
                          {"img.v", "-> absente"},
                          {"img.b", ""}}));
}

// Root ignores permissions, so root runs it as nobody.
TEST_F(Commande, UnreadablePresentResultIsReportedLikeAnyOther) {
  Creer("img.pic", Motif(18));
  for (const char* nom : {"img.r", "img.v", "img.b"}) {
    Creer(nom, "secret");
    fs::permissions(Chemin(nom), fs::perms::none);
  }
  Lancement lancement;
  lancement.utilisateurNobody = geteuid() == 0;
  const Resultat r = Lancer({"img", "2", "3"}, lancement);
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, Entete("img") + Existe("img.r") + Existe("img.v") + Existe("img.b"));
  EXPECT_EQ(Lire(), (Etat{{"img.pic", Motif(18)}, {"img.r", "secret"}, {"img.v", "secret"}, {"img.b", "secret"}}));
}

// --- Results that cannot be created ----------------------------------------------

struct CasCreation {
  rlim_t descripteursMax;
  std::vector<std::string> presents;
  std::string sortie;  // after the header
  Etat apres;          // besides img.pic
  bool entreeFermee = false;
};

void PrintTo(const CasCreation& c, std::ostream* f) {
  *f << "descriptors " << c.descripteursMax << ", " << c.presents.size() << " present"
     << (c.entreeFermee ? ", stdin closed" : "");
}

class CreationImpossible : public Commande, public testing::WithParamInterface<CasCreation> {};

// With descriptors 0 to 2 taken and the input on 3, a limit of 4 leaves none for red,
// and a limit of 5 none for green. With standard input closed, a result is created on
// descriptor 0 and then cannot be moved off it: it must not stay behind, nor be
// reported as there before the run.
TEST_P(CreationImpossible, StopsAtOnceAndLeavesEarlierResultsEmpty) {
  const CasCreation& cas = GetParam();
  Creer("img.pic", Motif(18));
  for (const std::string& nom : cas.presents) Creer(nom, "old");
  Lancement lancement;
  lancement.descripteursMax = cas.descripteursMax;
  lancement.entreeFermee = cas.entreeFermee;
  const Resultat r = Lancer({"img", "2", "3"}, lancement);
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, Entete("img") + cas.sortie);
  Etat attendu = cas.apres;
  attendu["img.pic"] = Motif(18);
  EXPECT_EQ(Lire(), attendu);
}

INSTANTIATE_TEST_SUITE_P(
    Cas, CreationImpossible,
    testing::Values(CasCreation{4, {}, "Impossible d'ouvrir img.r en ajout\n", {}},
                    CasCreation{5, {}, "Impossible d'ouvrir img.v en ajout\n", {{"img.r", ""}}},
                    CasCreation{4, {}, "Impossible d'ouvrir img.r en ajout\n", {}, true},
                    CasCreation{5, {}, "Impossible d'ouvrir img.v en ajout\n", {{"img.r", ""}}, true},
                    CasCreation{4, {"img.r"}, Existe("img.r") + "Impossible d'ouvrir img.v en ajout\n",
                                {{"img.r", "old"}}}));

TEST_F(Commande, ReadOnlyDirectoryRefusesTheRedResult) {
  fs::create_directory(repertoire_ / "ro");
  Creer("ro/img.pic", Motif(18));
  fs::permissions(repertoire_ / "ro", fs::perms(0555));
  Lancement lancement;
  lancement.utilisateurNobody = geteuid() == 0;
  const Resultat r = Lancer({"ro/img", "2", "3"}, lancement);
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, Entete("ro/img") + "Impossible d'ouvrir ro/img.r en ajout\n");
  EXPECT_EQ(Lire(), (Etat{{"ro", "<dir>"}, {"ro/img.pic", Motif(18)}}));
}

// --- Inputs that end early or fail -------------------------------------------------

struct CasCourt {
  std::string Dim1, Dim2;
  std::size_t octets;
  std::int32_t pixels, complets;
};

void PrintTo(const CasCourt& c, std::ostream* f) { *f << c.Dim1 << " x " << c.Dim2 << ", " << c.octets << " bytes"; }

class EntreeCourte : public Commande, public testing::WithParamInterface<CasCourt> {};

TEST_P(EntreeCourte, StopsAtTheFirstIncompletePixel) {
  const CasCourt& cas = GetParam();
  const std::string entree = Aleatoire(cas.octets);
  Creer("img.pic", entree);
  const Resultat r = Lancer({"img", cas.Dim1, cas.Dim2});
  EXPECT_EQ(r.statut, 1);
  EXPECT_TRUE(r.sortie == Entete("img") + Compte(cas.pixels) + LignesReference(0, cas.complets + 1) +
                              "Le fichier img.pic ne contient que " + std::to_string(cas.complets) + " pixels sur " +
                              std::to_string(cas.pixels) + " \n")
      << r.sortie.substr(r.sortie.size() > 300 ? r.sortie.size() - 300 : 0);
  EXPECT_EQ(Lire(), Decoupe("img", entree, cas.complets));
}

INSTANTIATE_TEST_SUITE_P(Cas, EntreeCourte,
                         testing::Values(CasCourt{"1", "1", 0, 1, 0}, CasCourt{"2", "3", 10, 6, 3},
                                         CasCourt{"2", "3", 15, 6, 5}, CasCourt{"300", "300", 3 * 70000 + 2, 90000, 70000},
                                         CasCourt{"256", "256", 3 * 65536 - 1, 65536, 65535}));

TEST_F(Commande, ReadErrorIsReported) {
  // Reading a process's memory at address 0 fails with EIO.
  fs::create_symlink("/proc/self/mem", repertoire_ / "img.pic");
  const Resultat r = Lancer({"img", "2", "5"});
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, Entete("img") + Compte(10) + "0\nErreur de lecture dans img.pic \n");
  EXPECT_EQ(Lire(), (Etat{{"img.pic", "-> /proc/self/mem"}, {"img.r", ""}, {"img.v", ""}, {"img.b", ""}}));
}

TEST_F(Commande, EndlessInputsAreReadNoFurtherThanThePixels) {
  fs::create_symlink("/dev/zero", repertoire_ / "zero.pic");
  // A pipe whose writer never closes: reading past the pixels would block until killed.
  ASSERT_EQ(mkfifo(Chemin("tube.pic").c_str(), 0644), 0);
  const int ecrivain = open(Chemin("tube.pic").c_str(), O_RDWR);
  ASSERT_GE(ecrivain, 0);
  const std::string entree = Aleatoire(300);
  ASSERT_EQ(write(ecrivain, entree.data(), entree.size()), 300);

  Resultat r = Lancer({"zero", "100", "100"});
  EXPECT_EQ(r.statut, 0);
  EXPECT_TRUE(r.sortie == Entete("zero") + Conversion(10000));
  r = Lancer({"tube", "10", "10"});
  close(ecrivain);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, Entete("tube") + Conversion(100));

  Etat attendu = Decoupe("tube", entree, 100);
  attendu.erase("tube.pic");
  attendu.merge(Etat{{"zero.pic", "-> /dev/zero"},
                     {"zero.r", std::string(10000, '\0')},
                     {"zero.v", std::string(10000, '\0')},
                     {"zero.b", std::string(10000, '\0')}});
  Etat apres = Lire();
  apres.erase("tube.pic");
  EXPECT_EQ(apres, attendu);
}

// A read that brings part of a pixel is followed by one for the rest of the pixels asked
// for, no more: 6 bytes for 2 pixels, never past them, whatever the pipe holds.
TEST_F(Commande, AnInputInTwoPiecesIsReadNoFurtherThanThePixels) {
  const auto [r, reste] = LancerEnDeuxMorceaux({"img", "2", "1"}, "img.pic", "ABCD",
                                               Entete("img") + Compte(2) + "0\n1\n", "EF" + std::string("GHIJKL"));
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, Entete("img") + Conversion(2));
  EXPECT_EQ(reste, "GHIJKL");
  EXPECT_EQ(Lire(), (Etat{{"img.r", "AD"}, {"img.v", "BE"}, {"img.b", "CF"}}));
}

// --- Writes that fail ---------------------------------------------------------------

struct CasEcriture {
  std::int32_t cote;  // the image is cote x cote
  rlim_t tailleMax;
};

void PrintTo(const CasEcriture& c, std::ostream* f) { *f << c.cote << " x " << c.cote << ", size limit " << c.tailleMax; }

class EcritureImpossible : public Commande, public testing::WithParamInterface<CasEcriture> {};

// A file-size limit makes a plane write fail, in the first buffer or a later one.
TEST_P(EcritureImpossible, EndsWithTheMessageAndNeverClaimsSuccess) {
  const CasEcriture& cas = GetParam();
  const std::int32_t pixels = cas.cote * cas.cote;
  Creer("img.pic", Aleatoire(3 * pixels));
  Lancement lancement;
  lancement.tailleMax = cas.tailleMax;
  const Resultat r = Lancer({"img", std::to_string(cas.cote), std::to_string(cas.cote)}, lancement);
  EXPECT_EQ(r.statut, 1);
  const std::string debut = Entete("img") + Compte(pixels);
  const std::string fin = "Erreur d'ecriture dans img.r \n";
  ASSERT_GT(r.sortie.size(), debut.size() + fin.size());
  EXPECT_EQ(r.sortie.substr(0, debut.size()), debut);
  EXPECT_EQ(r.sortie.substr(r.sortie.size() - fin.size()), fin);
  EXPECT_EQ(r.sortie.find("Fin de la conversion"), std::string::npos);
  const std::string rouge = Lire()["img.r"];
  EXPECT_EQ(rouge, PlanReference(Aleatoire(3 * pixels), 0).substr(0, rouge.size()));
}

INSTANTIATE_TEST_SUITE_P(Cas, EcritureImpossible, testing::Values(CasEcriture{100, 1000}, CasEcriture{300, 70000}));

// A close that fails (a delayed write error, on a network file system say) is a failure
// like any other: the run ends with the plane's message, never with the closing line.
// With descriptors 0 to 2 taken, the input is 3 and the planes are 4, 5 and 6.
TEST_F(Commande, AFailedCloseOfAPlaneIsReported) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's own files take the descriptor numbers this test relies on";
#endif
  if (kSousEmulateur || !PeutDetournerAppels())
    GTEST_SKIP() << "needs a seccomp filter, on a little-endian system, with no emulator in between";
  const std::string entree = Aleatoire(3 * 90000);
  for (const auto& [fd, plan] : {std::pair{4, "img.r"}, std::pair{5, "img.v"}, std::pair{6, "img.b"}}) {
    for (const char* nom : {"img.r", "img.v", "img.b"}) fs::remove(Chemin(nom));
    Creer("img.pic", entree);
    Lancement lancement;
    lancement.appelsDetournes = {FermetureEnEchec(fd)};
    const Resultat r = Lancer({"img", "300", "300"}, lancement);
    EXPECT_EQ(r.statut, 1) << plan;
    const std::string conversion = Conversion(90000);
    const std::string lignes = conversion.substr(0, conversion.size() - std::string("Fin de la conversion\n").size());
    EXPECT_TRUE(r.sortie == Entete("img") + lignes + "Erreur d'ecriture dans " + plan + " \n")
        << plan << ": " << r.sortie.substr(r.sortie.size() > 100 ? r.sortie.size() - 100 : 0);
    EXPECT_EQ(Lire(), Decoupe("img", entree, 90000)) << plan;
  }
}

// The planes are closed before a short input is reported: a close that fails then gives
// the run's message instead, and the planes hold the pixels read in full.
TEST_F(Commande, AFailedCloseOutranksAShortInput) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's own files take the descriptor numbers this test relies on";
#endif
  if (kSousEmulateur || !PeutDetournerAppels())
    GTEST_SKIP() << "needs a seccomp filter, on a little-endian system, with no emulator in between";
  Creer("img.pic", Motif(10));
  Lancement lancement;
  lancement.appelsDetournes = {FermetureEnEchec(4)};  // the red plane
  const Resultat r = Lancer({"img", "2", "3"}, lancement);
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, Entete("img") + Compte(6) + LignesReference(0, 4) + "Erreur d'ecriture dans img.r \n");
  EXPECT_EQ(Lire(), Decoupe("img", Motif(10), 3));
}

// A write that returns 0 for a non-zero count has written nothing and would do so again:
// a failed write, not one to retry for ever.
TEST_F(Commande, AWriteThatWritesNothingIsAFailedWrite) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's own files take the descriptor numbers this test relies on";
#endif
  if (kSousEmulateur || !PeutDetournerAppels())
    GTEST_SKIP() << "needs a seccomp filter, on a little-endian system, with no emulator in between";
  Creer("img.pic", Motif(18));
  Lancement lancement;
  lancement.appelsDetournes = {EcritureNulle(4)};  // the red plane
  lancement.secondesMax = 10;
  const Resultat r = Lancer({"img", "2", "3"}, lancement);
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, Entete("img") + Compte(6) + LignesReference(0, 6) + "Erreur d'ecriture dans img.r \n");
  EXPECT_EQ(Lire(), (Etat{{"img.pic", Motif(18)}, {"img.r", ""}, {"img.v", ""}, {"img.b", ""}}));
}

// --- Standard output that cannot be written --------------------------------------

struct CasSortie {
  SortieStandard sortie;
  bool entreeFermee;
  bool ecritureNulle = false;  // every write to it returns 0
};

void PrintTo(const CasSortie& c, std::ostream* f) {
  *f << Nom(c.sortie) << (c.entreeFermee ? ", stdin closed" : "") << (c.ecritureNulle ? ", writes return 0" : "");
}

class SortieImpossible : public Commande, public testing::WithParamInterface<CasSortie> {};

TEST_P(SortieImpossible, PlanesAreStillWholeButTheRunFails) {
  if (GetParam().ecritureNulle && (kSousEmulateur || !PeutDetournerAppels()))
    GTEST_SKIP() << "needs a seccomp filter, on a little-endian system, with no emulator in between";
  const std::string entree = Aleatoire(3 * 90000);
  Creer("img.pic", entree);
  Lancement lancement;
  lancement.sortie = GetParam().sortie;
  lancement.entreeFermee = GetParam().entreeFermee;
  if (GetParam().ecritureNulle) lancement.appelsDetournes = {EcritureNulle(STDOUT_FILENO)};
  lancement.secondesMax = 20;
  const Resultat r = Lancer({"img", "300", "300"}, lancement);
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(Lire(), Decoupe("img", entree, 90000));
}

INSTANTIATE_TEST_SUITE_P(Cas, SortieImpossible,
                         testing::Values(CasSortie{SortieStandard::DevFull, false},
                                         CasSortie{SortieStandard::Fermee, false},
                                         CasSortie{SortieStandard::Fermee, true},
                                         CasSortie{SortieStandard::Tube, false, true}));

// Closed standard descriptors, where /dev/null cannot be opened: no file of the run ever
// takes descriptor 0, 1 or 2, so a closed input or error changes nothing, and a closed
// output fails the run only after the planes are whole. The program is caught while
// it waits for its input (a FIFO), with all four files open, and its descriptors 0 to
// 2 are looked at.
class DescripteursFermes : public Commande, public testing::WithParamInterface<CasFermes> {};

TEST_P(DescripteursFermes, NeverReceiveAFileOfTheRun) {
  if (!PeutMasquerDev()) GTEST_SKIP() << "no mount namespace can be made here to hide /dev/null (needs root)";
  const std::string entree = Aleatoire(3 * 90000);
  const int ecrivain = OuvrirFifo("img.pic", entree.size());
  const Resultat r = LancerDescripteursFermes(GetParam(), {"img", "300", "300"}, ecrivain, entree);
  close(ecrivain);
  if (!GetParam().sortie) {
    EXPECT_TRUE(r.sortie == Entete("img") + Conversion(90000)) << r.sortie.size() << " bytes";
  }
  Etat attendu = Decoupe("img", entree, 90000);
  attendu.erase("img.pic");  // a FIFO, not part of the state read back
  EXPECT_EQ(Lire(), attendu);
}

INSTANTIATE_TEST_SUITE_P(Cas, DescripteursFermes, testing::ValuesIn(CasDeDescripteursFermes()));

// The report goes out in fewer, larger writes through a pipe the program widens.
TEST_F(Commande, APipeOnStandardOutputIsWidenedTo1MiB) {
  Creer("img.pic", Motif(18));
  int taille = 0;
  Lancement lancement;
  lancement.surSortie = [&](const std::string&, int tube) { taille = std::max(taille, fcntl(tube, F_GETPIPE_SZ)); };
  EXPECT_EQ(Lancer({"img", "2", "3"}, lancement).statut, 0);
  EXPECT_EQ(taille, 1 << 20);
}

// A reader that has gone, from the start or after the first lines as `head` does, is a
// lost report like any other: no SIGPIPE, the planes are made whole and the run ends with
// status 1. A million pixels' report cannot all fit in the pipe: the run writes after
// the reader has gone.
class LecteurParti : public Commande, public testing::WithParamInterface<SortieStandard> {};

TEST_P(LecteurParti, PlanesAreStillWholeButTheRunFails) {
  const std::string entree = Aleatoire(3 * 1000000);
  Creer("img.pic", entree);
  Lancement lancement;
  lancement.sortie = GetParam();
  const Resultat r = Lancer({"img", "1000", "1000"}, lancement);
  EXPECT_EQ(r.statut, 1);
  EXPECT_TRUE((Entete("img") + Conversion(1000000)).starts_with(r.sortie)) << r.sortie.size() << " bytes";
  EXPECT_EQ(Lire(), Decoupe("img", entree, 1000000));
}

INSTANTIATE_TEST_SUITE_P(Cas, LecteurParti,
                         testing::Values(SortieStandard::TubeSansLecteur, SortieStandard::TubeLecteurParti));

// --- The report as it goes out ----------------------------------------------------

// A parent may leave its end of the pipe non-blocking; the program waits for room.
TEST_F(Commande, NonBlockingOutputWithALateSlowReaderGetsTheWholeReport) {
  const std::string entree = Aleatoire(3 * 1000000);
  Creer("img.pic", entree);
  bool plein = false;
  const Lancement lancement = LecteurLentSurTubeNonBloquant(plein);
  const Resultat r = Lancer({"img", "1000", "1000"}, lancement);
  EXPECT_TRUE(plein) << "the pipe never filled";
  EXPECT_EQ(r.statut, 0);
  EXPECT_TRUE(r.sortie == Entete("img") + Conversion(1000000)) << r.sortie.size() << " bytes";
  EXPECT_EQ(Lire(), Decoupe("img", entree, 1000000));
}

// A datagram socket refuses a write larger than its send buffer; the report goes in
// smaller pieces and arrives whole, in order.
class SortieSocket : public Commande, public testing::WithParamInterface<SortieStandard> {};

TEST_P(SortieSocket, GetsTheWholeReport) {
  const std::string entree = Aleatoire(3 * 1000000);
  Creer("img.pic", entree);
  Lancement lancement;
  lancement.sortie = GetParam();
  const Resultat r = Lancer({"img", "1000", "1000"}, lancement);
  EXPECT_EQ(r.statut, 0);
  EXPECT_TRUE(r.sortie == Entete("img") + Conversion(1000000)) << r.sortie.size() << " bytes";
  EXPECT_EQ(Lire(), Decoupe("img", entree, 1000000));
}

INSTANTIATE_TEST_SUITE_P(Types, SortieSocket, testing::Values(SortieStandard::Paquets, SortieStandard::Datagrammes));

// The writer of a FIFO input sends nothing until the program has shown what comes before
// the wait: the names before the opening, and each pixel's line before its bytes. Had the
// program kept them back, both would wait for ever, and the time limit fails the test.
TEST_F(Commande, EachStageIsShownBeforeTheInputIsAwaited) {
  ASSERT_EQ(mkfifo(Chemin("img.pic").c_str(), 0644), 0);
  int ecrivain = -1;
  Lancement lancement;
  lancement.secondesMax = 20;
  lancement.surSortie = [&](const std::string& sortie, int) {
    if (ecrivain < 0 && sortie == Entete("img")) {
      ecrivain = open(Chemin("img.pic").c_str(), O_RDWR);  // never blocks, and ends the program's wait
      EXPECT_EQ(write(ecrivain, "ABC", 3), 3);
    } else if (ecrivain >= 0 && sortie == Entete("img") + Compte(2) + "0\n1\n") {
      EXPECT_EQ(write(ecrivain, "DEF", 3), 3);
    }
  };
  const Resultat r = Lancer({"img", "2", "1"}, lancement);
  if (ecrivain >= 0) close(ecrivain);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, Entete("img") + Conversion(2));
  EXPECT_EQ(Lire(), (Etat{{"img.r", "AD"}, {"img.v", "BE"}, {"img.b", "CF"}}));
}

// Out of memory, the run fails like any other. Limits rise from one too small to start
// the program to one that holds the 100,000-character names; every run that starts in
// between ends with status 1, nothing on standard error, and the start of the report.
TEST_F(Commande, OutOfMemoryEndsWithStatusOneAndNothingOnStandardError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs far more address space than these limits";
#endif
  if (kSousEmulateur) GTEST_SKIP() << "the emulator needs far more address space than these limits";
  const std::string nom(100000, 'n');
  ManquerDeMemoire({nom, "1", "1"}, Entete(nom) + "Impossible d'ouvrir " + nom + ".pic en lecture \n");
  EXPECT_EQ(Lire(), Etat{});
}

// --- Concurrent runs ---------------------------------------------------------------

// Runs racing on one name: at most one of them writes, and it writes every plane whole.
TEST_F(Commande, RacingRunsNeverShareAPlane) {
  const std::string entree = Aleatoire(3 * 40000);
  Creer("img.pic", entree);
  const Etat complet = Decoupe("img", entree, 40000);
  for (int manche = 0; manche < 5; ++manche) {
    int reussis = 0;
    for (const Resultat& resultat : LancerEnsemble(std::vector<Lancement>(8, Ici({"img", "200", "200"})))) {
      EXPECT_TRUE(resultat.statut == 0 || resultat.statut == 1) << resultat.statut;
      EXPECT_EQ(resultat.erreurs, "");
      reussis += resultat.statut == 0;
    }
    EXPECT_LE(reussis, 1);
    const Etat etat = Lire();
    for (const char* plan : {"img.r", "img.v", "img.b"}) {
      ASSERT_EQ(etat.count(plan), 1u) << plan;
      EXPECT_EQ(etat.at(plan), reussis == 1 ? complet.at(plan) : "") << plan;
    }
    for (const char* plan : {"img.r", "img.v", "img.b"}) fs::remove(repertoire_ / plan);
  }
}

}  // namespace
