// End-to-end runs of reunir-plans, each in a fresh directory: standard output byte for
// byte, the exit status, and every file left behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "execution.hpp"
#include "lanceur.hpp"
#include "reference.hpp"
#include "repertoire.hpp"

namespace fs = std::filesystem;

namespace {

std::string Entete(const std::string& nom) {
  return "Le nom generique des fichiers est : " + nom + "\nEntree : " + nom + ".r , " + nom + ".v , " + nom +
         ".b\nSortie : " + nom + ".pic\n";
}

std::string Court(const std::string& plan, std::int32_t complets, std::int32_t pixels) {
  return "Le fichier " + plan + " ne contient que " + std::to_string(complets) + " pixels sur " +
         std::to_string(pixels) + " \n";
}

const char* const kSuffixes[] = {".r", ".v", ".b"};

// Three planes of distinct random bytes, so that any swap of planes shows.
std::array<std::string, 3> Plans(std::size_t rouge, std::size_t vert, std::size_t bleu) {
  return {Aleatoire(rouge, 11), Aleatoire(vert, 12), Aleatoire(bleu, 13)};
}

// The state after a join of `pixels` pixels of these planes under `nom`.
Etat Reunis(const std::string& nom, const std::array<std::string, 3>& plans, std::size_t pixels) {
  return {{nom + ".r", plans[0]},
          {nom + ".v", plans[1]},
          {nom + ".b", plans[2]},
          {nom + ".pic", EntrelacementReference(plans[0].substr(0, pixels), plans[1].substr(0, pixels),
                                                plans[2].substr(0, pixels))}};
}

class Reunion : public Repertoire {
 protected:
  Reunion() : Repertoire(kReunirPlans) {}

  void CreerPlans(const std::string& nom, const std::array<std::string, 3>& plans) const {
    for (int i = 0; i < 3; ++i) Creer(nom + kSuffixes[i], plans[i]);
  }
};

TEST_F(Reunion, JoinsThePlanesBack) {
  Creer("img.r", "ADG");
  Creer("img.v", "BEH");
  Creer("img.b", "CFI");
  const Resultat r = Lancer({"img", "1", "3"});
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, Entete("img") + Conversion(3));
  EXPECT_EQ(Lire(), (Etat{{"img.r", "ADG"}, {"img.v", "BEH"}, {"img.b", "CFI"}, {"img.pic", "ABCDEFGHI"}}));
}

// The argument count is checked by the code both commands share: one case here.
TEST_F(Reunion, OtherThanThreeArgumentsIsRefusedBeforeAnythingElse) {
  CreerPlans("img", {"A", "B", "C"});
  const Resultat r = Lancer({"img", "1"});
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, kErreurParametres);
  EXPECT_EQ(Lire(), (Etat{{"img.r", "A"}, {"img.v", "B"}, {"img.b", "C"}}));
}

// --- Complete joins ----------------------------------------------------------------

struct CasReunion {
  std::string Dim1, Dim2;
  std::array<std::string, 3> plans;
  std::int32_t pixels;
};

void PrintTo(const CasReunion& c, std::ostream* f) {
  *f << c.Dim1 << " x " << c.Dim2 << ", planes of " << c.plans[0].size() << ", " << c.plans[1].size() << ", "
     << c.plans[2].size() << " bytes";
}

// Every byte value in every plane, each plane shifted so that no two pixels' bytes agree.
std::array<std::string, 3> TousLesOctets() {
  std::array<std::string, 3> plans;
  for (int i = 0; i < 3; ++i) {
    plans[i] = Motif(256);
    std::rotate(plans[i].begin(), plans[i].begin() + 85 * i, plans[i].end());
  }
  return plans;
}

class ReunionComplete : public Reunion, public testing::WithParamInterface<CasReunion> {};

TEST_P(ReunionComplete, InterleavesEveryPixelAndReportsEachOne) {
  const CasReunion& cas = GetParam();
  CreerPlans("img", cas.plans);
  const Resultat r = Lancer({"img", cas.Dim1, cas.Dim2});
  EXPECT_EQ(r.statut, 0);
  EXPECT_TRUE(r.sortie == Entete("img") + Conversion(cas.pixels)) << r.sortie.substr(0, 400);
  EXPECT_EQ(Lire(), Reunis("img", cas.plans, cas.pixels));
}

INSTANTIATE_TEST_SUITE_P(
    Cas, ReunionComplete,
    testing::Values(CasReunion{"1", "1", {"A", "B", "C"}, 1}, CasReunion{"2", "3", Plans(6, 6, 6), 6},
                    CasReunion{"16", "16", TousLesOctets(), 256},
                    CasReunion{"3", "2", {std::string("\n\r\0\xff\n\r", 6), std::string("\0\xff\n\r\0\xff", 6),
                                          std::string("\xff\n\r\0\xff\n", 6)}, 6},
                    CasReunion{"2", "2", Plans(10, 7, 5), 4},  // bytes beyond the pixels are ignored
                    CasReunion{"300", "300", Plans(90000, 90000, 90000), 90000},
                    CasReunion{"-2", "-3", Plans(6, 6, 6), 6},
                    CasReunion{"4294967297", "5", Plans(5, 5, 5), 5}));

struct CasSansPixel {
  std::string Dim1, Dim2;
  std::int32_t pixels;
};

void PrintTo(const CasSansPixel& c, std::ostream* f) { *f << c.Dim1 << " x " << c.Dim2; }

class ReunionSansPixel : public Reunion, public testing::WithParamInterface<CasSansPixel> {};

TEST_P(ReunionSansPixel, CountsOfZeroOrLessMakeAnEmptyImage) {
  const auto plans = Plans(30, 30, 30);
  CreerPlans("img", plans);
  const CasSansPixel& cas = GetParam();
  const Resultat r = Lancer({"img", cas.Dim1, cas.Dim2});
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, Entete("img") + Compte(cas.pixels) + "Fin de la conversion\n");
  EXPECT_EQ(Lire(), Reunis("img", plans, 0));
}

INSTANTIATE_TEST_SUITE_P(Cas, ReunionSansPixel,
                         testing::Values(CasSansPixel{"0", "5", 0}, CasSansPixel{"-2", "3", -6},
                                         CasSansPixel{"65536", "32768", -2147483647 - 1}));

TEST_F(Reunion, NamesKeepTheirDirectoryAndExtensions) {
  fs::create_directory(repertoire_ / "out");
  const std::string longNom(200, 'n');  // far beyond any fixed-size buffer
  const std::array<std::string, 3> plans{"A", "B", "C"};
  for (const std::string& nom : {std::string("out/img"), std::string("x.pic"), longNom}) {
    CreerPlans(nom, plans);
    const Resultat r = Lancer({nom, "1", "1"});
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.sortie, Entete(nom) + Conversion(1));
  }
  Etat attendu{{"out", "<dir>"}};
  for (const std::string& nom : {std::string("out/img"), std::string("x.pic"), longNom})
    attendu.merge(Reunis(nom, plans, 1));
  EXPECT_EQ(Lire(), attendu);
}

// --- Opening the planes -------------------------------------------------------------

enum class Defaut { Absent, Repertoire, Illisible, SansDescripteur };

struct CasPlanRefuse {
  int plan;  // 0 red, 1 green, 2 blue
  Defaut defaut;
  bool imagePresente;
};

void PrintTo(const CasPlanRefuse& c, std::ostream* f) {
  const char* defauts[] = {"absent", "a directory", "unreadable", "no descriptor left"};
  *f << kSuffixes[c.plan] << " " << defauts[static_cast<int>(c.defaut)] << (c.imagePresente ? ", image present" : "");
}

class ReunionPlanRefuse : public Reunion, public testing::WithParamInterface<CasPlanRefuse> {};

// The planes before the refused one open, those after it are absent: the message names
// the first that fails, and the image is neither created nor looked at.
TEST_P(ReunionPlanRefuse, IsReportedByItsNameAndTheImageIsNotTouched) {
  const CasPlanRefuse& cas = GetParam();
  const auto plans = Plans(6, 6, 6);
  for (int i = 0; i < cas.plan; ++i) Creer(std::string("img") + kSuffixes[i], plans[i]);
  const std::string refuse = std::string("img") + kSuffixes[cas.plan];
  Lancement lancement;
  switch (cas.defaut) {
    case Defaut::Absent: break;
    case Defaut::Repertoire: fs::create_directory(repertoire_ / refuse); break;
    case Defaut::Illisible:
      // Root ignores permissions, so root runs it as nobody.
      Creer(refuse, plans[cas.plan]);
      fs::permissions(Chemin(refuse), fs::perms::none);
      lancement.utilisateurNobody = geteuid() == 0;
      break;
    case Defaut::SansDescripteur:
      // Descriptors 0 to 2 are taken, and each plane before this one holds the next.
      Creer(refuse, plans[cas.plan]);
      lancement.descripteursMax = 3 + cas.plan;
      break;
  }
  if (cas.imagePresente) Creer("img.pic", "old");
  const Etat avant = Lire();
  const Resultat r = Lancer({"img", "2", "3"}, lancement);
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, Entete("img") + "Impossible d'ouvrir " + refuse + " en lecture \n");
  EXPECT_EQ(Lire(), avant);
}

std::vector<CasPlanRefuse> CasPlansRefuses() {
  std::vector<CasPlanRefuse> cas;
  for (int plan = 0; plan < 3; ++plan)
    for (Defaut defaut : {Defaut::Absent, Defaut::Repertoire, Defaut::Illisible, Defaut::SansDescripteur})
      // Under a limit of 3 descriptors the loader cannot even open the C library.
      if (plan > 0 || defaut != Defaut::SansDescripteur) cas.push_back({plan, defaut, false});
  cas.push_back({0, Defaut::Absent, true});
  cas.push_back({2, Defaut::Repertoire, true});
  return cas;
}

INSTANTIATE_TEST_SUITE_P(Cas, ReunionPlanRefuse, testing::ValuesIn(CasPlansRefuses()));

// A plane that opens but whose kind cannot be told (fstat fails) is refused like one that
// cannot be opened. The planes are descriptors 3, 4 and 5: 3 is left alone, the loader
// looks at its libraries through it. Both commands open their inputs the same way.
TEST_F(Reunion, APlaneWhoseStatusCannotBeReadIsRefused) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's own files take the descriptor numbers this test relies on";
#endif
  if (kSousEmulateur || !PeutDetournerAppels())
    GTEST_SKIP() << "needs a seccomp filter, on a little-endian system, with no emulator in between";
  CreerPlans("img", Plans(6, 6, 6));
  const Etat avant = Lire();
  Lancement lancement;
  lancement.appelsDetournes = {EtatEnEchec(4)};
  const Resultat r = Lancer({"img", "2", "3"}, lancement);
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, Entete("img") + "Impossible d'ouvrir img.v en lecture \n");
  EXPECT_EQ(Lire(), avant);
}

// --- The image's name already taken --------------------------------------------------

enum class Occupant { Fichier, Repertoire, Lien, LienMort };

struct CasImagePrise {
  Occupant occupant;
  std::optional<rlim_t> descripteursMax;
};

void PrintTo(const CasImagePrise& c, std::ostream* f) {
  const char* occupants[] = {"file", "directory", "link", "dangling link"};
  *f << occupants[static_cast<int>(c.occupant)] << ", descriptors " << c.descripteursMax.value_or(0);
}

class ReunionImagePrise : public Reunion, public testing::WithParamInterface<CasImagePrise> {};

// Whatever holds the name counts as taken, is never opened or followed, even when no
// descriptor is left to open it with (a limit of 6 leaves none once the planes are open).
TEST_P(ReunionImagePrise, IsReportedAndLeftAsItWas) {
  CreerPlans("img", Plans(6, 6, 6));
  Creer("cible", "target");
  switch (GetParam().occupant) {
    case Occupant::Fichier: Creer("img.pic", "old"); break;
    case Occupant::Repertoire: fs::create_directory(repertoire_ / "img.pic"); break;
    case Occupant::Lien: fs::create_symlink("cible", repertoire_ / "img.pic"); break;
    case Occupant::LienMort: fs::create_symlink("absente", repertoire_ / "img.pic"); break;
  }
  const Etat avant = Lire();
  Lancement lancement;
  lancement.descripteursMax = GetParam().descripteursMax;
  const Resultat r = Lancer({"img", "2", "3"}, lancement);
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, Entete("img") + Existe("img.pic"));
  EXPECT_EQ(Lire(), avant);
}

INSTANTIATE_TEST_SUITE_P(Cas, ReunionImagePrise,
                         testing::Values(CasImagePrise{Occupant::Fichier, std::nullopt},
                                         CasImagePrise{Occupant::Repertoire, std::nullopt},
                                         CasImagePrise{Occupant::Lien, std::nullopt},
                                         CasImagePrise{Occupant::LienMort, std::nullopt},
                                         CasImagePrise{Occupant::Fichier, 6}, CasImagePrise{Occupant::LienMort, 6}));

// The image is created with mode 0666 less the umask.
TEST_F(Reunion, ImageTakesTheModeTheUmaskLeaves) {
  CreerPlans("img", Plans(6, 6, 6));
  Lancement lancement;
  lancement.masque = 0;
  EXPECT_EQ(Lancer({"img", "2", "3"}, lancement).statut, 0);
  EXPECT_EQ(fs::status(Chemin("img.pic")).permissions(), fs::perms(0666));
}

// A close that fails is a failure like any other: a plane's is a read error, the image's
// a write error, and the closing line never comes. With descriptors 0 to 2 taken, the
// planes are 3, 4 and 5 and the image 6; 3 is left alone, the loader closes it too.
TEST_F(Reunion, AFailedCloseIsReported) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's own files take the descriptor numbers this test relies on";
#endif
  if (kSousEmulateur || !PeutDetournerAppels())
    GTEST_SKIP() << "needs a seccomp filter, on a little-endian system, with no emulator in between";
  const auto plans = Plans(90000, 90000, 90000);
  CreerPlans("img", plans);
  const std::string conversion = Conversion(90000);
  const std::string lignes = conversion.substr(0, conversion.size() - std::string("Fin de la conversion\n").size());
  for (const auto& [fd, message] : {std::pair{4, "Erreur de lecture dans img.v \n"},
                                    std::pair{5, "Erreur de lecture dans img.b \n"},
                                    std::pair{6, "Erreur d'ecriture dans img.pic \n"}}) {
    fs::remove(Chemin("img.pic"));
    Lancement lancement;
    lancement.appelsDetournes = {FermetureEnEchec(fd)};
    const Resultat r = Lancer({"img", "300", "300"}, lancement);
    EXPECT_EQ(r.statut, 1) << message;
    EXPECT_TRUE(r.sortie == Entete("img") + lignes + message)
        << message << r.sortie.substr(r.sortie.size() > 100 ? r.sortie.size() - 100 : 0);
    EXPECT_EQ(Lire(), Reunis("img", plans, 90000)) << message;
  }
}

// A write that returns 0 for a non-zero count is a failed write, not one to retry.
TEST_F(Reunion, AWriteThatWritesNothingIsAFailedWrite) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's own files take the descriptor numbers this test relies on";
#endif
  if (kSousEmulateur || !PeutDetournerAppels())
    GTEST_SKIP() << "needs a seccomp filter, on a little-endian system, with no emulator in between";
  const auto plans = Plans(6, 6, 6);
  CreerPlans("img", plans);
  Lancement lancement;
  lancement.appelsDetournes = {EcritureNulle(6)};  // the image
  lancement.secondesMax = 10;
  const Resultat r = Lancer({"img", "2", "3"}, lancement);
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, Entete("img") + Compte(6) + LignesReference(0, 6) + "Erreur d'ecriture dans img.pic \n");
  EXPECT_EQ(Lire(), Reunis("img", plans, 0));
}

// --- The image cannot be created -----------------------------------------------------

// With standard input closed, the image is created on descriptor 0 and then cannot be
// moved off it: it must not stay behind, nor be reported as there before the run.
struct CasCreationImage {
  std::string nom;
  bool lectureSeule;  // the planes' directory
  std::optional<rlim_t> descripteursMax;
  bool entreeFermee = false;
};

void PrintTo(const CasCreationImage& c, std::ostream* f) {
  *f << c.nom << (c.lectureSeule ? ", read-only directory" : "") << ", descriptors " << c.descripteursMax.value_or(0)
     << (c.entreeFermee ? ", stdin closed" : "");
}

class ReunionCreationImpossible : public Reunion, public testing::WithParamInterface<CasCreationImage> {};

TEST_P(ReunionCreationImpossible, IsReportedAndNothingIsCreated) {
  const CasCreationImage& cas = GetParam();
  if (cas.nom.find('/') != std::string::npos) fs::create_directory(repertoire_ / fs::path(cas.nom).parent_path());
  CreerPlans(cas.nom, Plans(6, 6, 6));
  Lancement lancement;
  if (cas.lectureSeule) {
    fs::permissions(repertoire_ / fs::path(cas.nom).parent_path(), fs::perms(0555));
    lancement.utilisateurNobody = geteuid() == 0;
  }
  lancement.descripteursMax = cas.descripteursMax;
  lancement.entreeFermee = cas.entreeFermee;
  const Etat avant = Lire();
  const Resultat r = Lancer({cas.nom, "2", "3"}, lancement);
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, Entete(cas.nom) + "Impossible d'ouvrir " + cas.nom + ".pic en ajout\n");
  EXPECT_EQ(Lire(), avant);
}

INSTANTIATE_TEST_SUITE_P(Cas, ReunionCreationImpossible,
                         testing::Values(CasCreationImage{"ro/img", true, std::nullopt},
                                         CasCreationImage{"img", false, 6}, CasCreationImage{"img", false, 6, true}));

// --- Planes that end early or fail ---------------------------------------------------

struct CasPlanCourt {
  std::array<std::size_t, 3> octets;
  std::int32_t pixels;
  int court;  // the plane named: the first, in red, green, blue order, to end
  std::int32_t complets;
};

void PrintTo(const CasPlanCourt& c, std::ostream* f) {
  *f << c.pixels << " pixels, planes of " << c.octets[0] << ", " << c.octets[1] << ", " << c.octets[2] << " bytes";
}

class ReunionPlanCourt : public Reunion, public testing::WithParamInterface<CasPlanCourt> {};

TEST_P(ReunionPlanCourt, WritesThePixelsWholeInAllThreeAndNamesTheFirstShortPlane) {
  const CasPlanCourt& cas = GetParam();
  const auto plans = Plans(cas.octets[0], cas.octets[1], cas.octets[2]);
  CreerPlans("img", plans);
  const Resultat r = Lancer({"img", std::to_string(cas.pixels), "1"});
  EXPECT_EQ(r.statut, 1);
  EXPECT_TRUE(r.sortie == Entete("img") + Compte(cas.pixels) + LignesReference(0, cas.complets + 1) +
                              Court(std::string("img") + kSuffixes[cas.court], cas.complets, cas.pixels))
      << r.sortie.substr(r.sortie.size() > 300 ? r.sortie.size() - 300 : 0);
  EXPECT_EQ(Lire(), Reunis("img", plans, cas.complets));
}

INSTANTIATE_TEST_SUITE_P(
    Cas, ReunionPlanCourt,
    testing::Values(CasPlanCourt{{3, 6, 6}, 6, 0, 3}, CasPlanCourt{{6, 2, 6}, 6, 1, 2},
                    CasPlanCourt{{6, 6, 5}, 6, 2, 5}, CasPlanCourt{{4, 6, 4}, 6, 0, 4},
                    CasPlanCourt{{6, 1, 1}, 6, 1, 1}, CasPlanCourt{{2, 1, 3}, 6, 1, 1},
                    CasPlanCourt{{0, 0, 0}, 6, 0, 0}, CasPlanCourt{{0, 0, 0}, 1, 0, 0},
                    CasPlanCourt{{65536, 65536, 65535}, 65536, 2, 65535},
                    CasPlanCourt{{65537, 65536, 65537}, 65537, 1, 65536},
                    CasPlanCourt{{65536, 65536, 65536}, 65546, 0, 65536},
                    CasPlanCourt{{2 * 65536, 2 * 65536, 65537}, 2 * 65536, 2, 65537}));

class ReunionErreurLecture : public Reunion, public testing::WithParamInterface<int> {};

// Reading a process's memory at address 0 fails with EIO.
TEST_P(ReunionErreurLecture, IsReportedByThePlaneName) {
  const int plan = GetParam();
  const auto plans = Plans(10, 10, 10);
  CreerPlans("img", plans);
  const std::string nom = std::string("img") + kSuffixes[plan];
  fs::remove(Chemin(nom));
  fs::create_symlink("/proc/self/mem", repertoire_ / nom);
  const Resultat r = Lancer({"img", "2", "5"});
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, Entete("img") + Compte(10) + "0\nErreur de lecture dans " + nom + " \n");
  Etat attendu = Reunis("img", plans, 0);
  attendu[nom] = "-> /proc/self/mem";
  EXPECT_EQ(Lire(), attendu);
}

INSTANTIATE_TEST_SUITE_P(Plans, ReunionErreurLecture, testing::Values(0, 1, 2));

TEST_F(Reunion, EndlessPlanesAreReadNoFurtherThanThePixels) {
  for (const char* suffixe : kSuffixes) fs::create_symlink("/dev/zero", repertoire_ / (std::string("zero") + suffixe));
  // Pipes whose writers never close: reading past the pixels would block until killed.
  const auto plans = Plans(300, 300, 300);
  int ecrivains[3];
  for (int i = 0; i < 3; ++i) {
    const std::string nom = Chemin(std::string("tube") + kSuffixes[i]);
    ASSERT_EQ(mkfifo(nom.c_str(), 0644), 0);
    ecrivains[i] = open(nom.c_str(), O_RDWR);
    ASSERT_GE(ecrivains[i], 0);
    ASSERT_EQ(write(ecrivains[i], plans[i].data(), plans[i].size()), 300);
  }

  Lancement lancement;
  lancement.secondesMax = 10;
  Resultat r = Lancer({"zero", "100", "100"}, lancement);
  EXPECT_EQ(r.statut, 0);
  EXPECT_TRUE(r.sortie == Entete("zero") + Conversion(10000));
  r = Lancer({"tube", "10", "10"}, lancement);
  for (int ecrivain : ecrivains) close(ecrivain);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, Entete("tube") + Conversion(100));

  // FIFOs are not part of the state read back.
  EXPECT_EQ(Lire(), (Etat{{"zero.r", "-> /dev/zero"},
                          {"zero.v", "-> /dev/zero"},
                          {"zero.b", "-> /dev/zero"},
                          {"zero.pic", std::string(30000, '\0')},
                          {"tube.pic", Reunis("tube", plans, 100).at("tube.pic")}}));
}

// A plane that arrives in two pieces is read for the rest of its pixels, no more: 2
// bytes of red for 2 pixels, never past them, whatever the pipe holds.
TEST_F(Reunion, APlaneInTwoPiecesIsReadNoFurtherThanThePixels) {
  Creer("img.v", "BE");
  Creer("img.b", "CF");
  const auto [r, reste] = LancerEnDeuxMorceaux({"img", "2", "1"}, "img.r", "A",
                                               Entete("img") + Compte(2) + "0\n1\n", "D" + std::string("GHIJKL"));
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, Entete("img") + Conversion(2));
  EXPECT_EQ(reste, "GHIJKL");
  EXPECT_EQ(Lire(), (Etat{{"img.v", "BE"}, {"img.b", "CF"}, {"img.pic", "ABCDEF"}}));
}

// --- Writes that fail ---------------------------------------------------------------

struct CasEcriture {
  std::int32_t cote;  // the image is cote x cote
  rlim_t tailleMax;
};

void PrintTo(const CasEcriture& c, std::ostream* f) {
  *f << c.cote << " x " << c.cote << ", size limit " << c.tailleMax;
}

class ReunionEcritureImpossible : public Reunion, public testing::WithParamInterface<CasEcriture> {};

// A file-size limit makes an image write fail, in the first chunk or a later one: it is
// reported, not fatal, and the image holds what fitted.
TEST_P(ReunionEcritureImpossible, EndsWithTheMessageAndNeverClaimsSuccess) {
  const CasEcriture& cas = GetParam();
  const std::int32_t pixels = cas.cote * cas.cote;
  const auto plans = Plans(pixels, pixels, pixels);
  CreerPlans("img", plans);
  Lancement lancement;
  lancement.tailleMax = cas.tailleMax;
  const Resultat r = Lancer({"img", std::to_string(cas.cote), std::to_string(cas.cote)}, lancement);
  EXPECT_EQ(r.statut, 1);
  EXPECT_TRUE(r.sortie == Entete("img") + Compte(pixels) + LignesReference(0, pixels) +
                              "Erreur d'ecriture dans img.pic \n")
      << r.sortie.substr(r.sortie.size() > 300 ? r.sortie.size() - 300 : 0);
  Etat attendu = Reunis("img", plans, pixels);
  attendu["img.pic"].resize(cas.tailleMax);
  EXPECT_EQ(Lire(), attendu);
}

// A chunk is 65536 pixels, 196608 bytes of image.
INSTANTIATE_TEST_SUITE_P(Cas, ReunionEcritureImpossible,
                         testing::Values(CasEcriture{100, 1000}, CasEcriture{300, 200000}));

// --- Standard output that cannot be written --------------------------------------

struct CasSortie {
  SortieStandard sortie;
  bool entreeFermee;
  bool ecritureNulle = false;  // every write to it returns 0
};

void PrintTo(const CasSortie& c, std::ostream* f) {
  *f << Nom(c.sortie) << (c.entreeFermee ? ", stdin closed" : "") << (c.ecritureNulle ? ", writes return 0" : "");
}

class ReunionSortieImpossible : public Reunion, public testing::WithParamInterface<CasSortie> {};

TEST_P(ReunionSortieImpossible, ImageIsStillWholeButTheRunFails) {
  if (GetParam().ecritureNulle && (kSousEmulateur || !PeutDetournerAppels()))
    GTEST_SKIP() << "needs a seccomp filter, on a little-endian system, with no emulator in between";
  const auto plans = Plans(90000, 90000, 90000);
  CreerPlans("img", plans);
  Lancement lancement;
  lancement.sortie = GetParam().sortie;
  lancement.entreeFermee = GetParam().entreeFermee;
  if (GetParam().ecritureNulle) lancement.appelsDetournes = {EcritureNulle(STDOUT_FILENO)};
  lancement.secondesMax = 20;
  const Resultat r = Lancer({"img", "300", "300"}, lancement);
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(Lire(), Reunis("img", plans, 90000));
}

INSTANTIATE_TEST_SUITE_P(Cas, ReunionSortieImpossible,
                         testing::Values(CasSortie{SortieStandard::DevFull, false},
                                         CasSortie{SortieStandard::Fermee, false},
                                         CasSortie{SortieStandard::Fermee, true},
                                         CasSortie{SortieStandard::Tube, false, true}));

// A reader that has gone, from the start or after the first lines, is a lost report
// like any other: no SIGPIPE, the image is made whole and the run ends with status 1.
class ReunionLecteurParti : public Reunion, public testing::WithParamInterface<SortieStandard> {};

TEST_P(ReunionLecteurParti, ImageIsStillWholeButTheRunFails) {
  const auto plans = Plans(1000000, 1000000, 1000000);
  CreerPlans("img", plans);
  Lancement lancement;
  lancement.sortie = GetParam();
  const Resultat r = Lancer({"img", "1000", "1000"}, lancement);
  EXPECT_EQ(r.statut, 1);
  EXPECT_TRUE((Entete("img") + Conversion(1000000)).starts_with(r.sortie)) << r.sortie.size() << " bytes";
  EXPECT_EQ(Lire(), Reunis("img", plans, 1000000));
}

INSTANTIATE_TEST_SUITE_P(Cas, ReunionLecteurParti,
                         testing::Values(SortieStandard::TubeSansLecteur, SortieStandard::TubeLecteurParti));

// Closed standard descriptors, where /dev/null cannot be opened: no file of the run ever
// takes descriptor 0, 1 or 2. The program is caught while it waits for its red plane (a
// FIFO), with all four files open, and its descriptors 0 to 2 are looked at.
class ReunionDescripteursFermes : public Reunion, public testing::WithParamInterface<CasFermes> {};

TEST_P(ReunionDescripteursFermes, NeverReceiveAFileOfTheRun) {
  if (!PeutMasquerDev()) GTEST_SKIP() << "no mount namespace can be made here to hide /dev/null (needs root)";
  const auto plans = Plans(90000, 90000, 90000);
  CreerPlans("img", plans);
  fs::remove(Chemin("img.r"));
  const int ecrivain = OuvrirFifo("img.r", plans[0].size());
  const Resultat r = LancerDescripteursFermes(GetParam(), {"img", "300", "300"}, ecrivain, plans[0]);
  close(ecrivain);
  if (!GetParam().sortie) {
    EXPECT_TRUE(r.sortie == Entete("img") + Conversion(90000)) << r.sortie.size() << " bytes";
  }
  Etat attendu = Reunis("img", plans, 90000);
  attendu.erase("img.r");  // a FIFO, not part of the state read back
  EXPECT_EQ(Lire(), attendu);
}

INSTANTIATE_TEST_SUITE_P(Cas, ReunionDescripteursFermes, testing::ValuesIn(CasDeDescripteursFermes()));

// --- The report as it goes out ----------------------------------------------------

// A parent may leave its end of the pipe non-blocking; the program waits for room.
TEST_F(Reunion, NonBlockingOutputWithALateSlowReaderGetsTheWholeReport) {
  const auto plans = Plans(1000000, 1000000, 1000000);
  CreerPlans("img", plans);
  bool plein = false;
  const Lancement lancement = LecteurLentSurTubeNonBloquant(plein);
  const Resultat r = Lancer({"img", "1000", "1000"}, lancement);
  EXPECT_TRUE(plein) << "the pipe never filled";
  EXPECT_EQ(r.statut, 0);
  EXPECT_TRUE(r.sortie == Entete("img") + Conversion(1000000)) << r.sortie.size() << " bytes";
  EXPECT_EQ(Lire(), Reunis("img", plans, 1000000));
}

class ReunionSortieSocket : public Reunion, public testing::WithParamInterface<SortieStandard> {};

TEST_P(ReunionSortieSocket, GetsTheWholeReport) {
  const auto plans = Plans(1000000, 1000000, 1000000);
  CreerPlans("img", plans);
  Lancement lancement;
  lancement.sortie = GetParam();
  const Resultat r = Lancer({"img", "1000", "1000"}, lancement);
  EXPECT_EQ(r.statut, 0);
  EXPECT_TRUE(r.sortie == Entete("img") + Conversion(1000000)) << r.sortie.size() << " bytes";
  EXPECT_EQ(Lire(), Reunis("img", plans, 1000000));
}

INSTANTIATE_TEST_SUITE_P(Types, ReunionSortieSocket,
                         testing::Values(SortieStandard::Paquets, SortieStandard::Datagrammes));

// The planes are FIFOs whose writer sends nothing until the program has shown what comes
// before the wait: the names before the opening, and each pixel's line before that
// pixel's bytes. Had the program kept them back, both would wait until the time limit,
// which fails the test.
TEST_F(Reunion, EachStageIsShownBeforeThePlanesAreAwaited) {
  const std::array<std::string, 3> plans{"ADG", "BEH", "CFI"};
  for (const char* suffixe : kSuffixes) ASSERT_EQ(mkfifo(Chemin(std::string("img") + suffixe).c_str(), 0644), 0);
  std::array<int, 3> ecrivains{-1, -1, -1};
  Lancement lancement;
  lancement.secondesMax = 10;
  lancement.surSortie = [&](const std::string& sortie, int) {
    if (ecrivains[0] < 0) {
      if (sortie != Entete("img")) return;
      // Never blocks, and ends the program's wait on the opening of each plane.
      for (int i = 0; i < 3; ++i) ecrivains[i] = open(Chemin(std::string("img") + kSuffixes[i]).c_str(), O_RDWR);
      return;
    }
    for (int pixel = 0; pixel < 3; ++pixel) {
      if (sortie != Entete("img") + Compte(3) + LignesReference(0, pixel + 1)) continue;
      for (int i = 0; i < 3; ++i) EXPECT_EQ(write(ecrivains[i], &plans[i][pixel], 1), 1);
    }
  };
  const Resultat r = Lancer({"img", "3", "1"}, lancement);
  for (int ecrivain : ecrivains)
    if (ecrivain >= 0) close(ecrivain);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, Entete("img") + Conversion(3));
  EXPECT_EQ(Lire(), (Etat{{"img.pic", "ABCDEFGHI"}}));
}

// Out of memory, the run fails like any other. Limits rise from one too small to start
// the program to one that holds the 100,000-character names; every run that starts in
// between ends with status 1, nothing on standard error, and the start of the report.
TEST_F(Reunion, OutOfMemoryEndsWithStatusOneAndNothingOnStandardError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs far more address space than these limits";
#endif
  if (kSousEmulateur) GTEST_SKIP() << "the emulator needs far more address space than these limits";
  const std::string nom(100000, 'n');
  ManquerDeMemoire({nom, "1", "1"}, Entete(nom) + "Impossible d'ouvrir " + nom + ".r en lecture \n");
  EXPECT_EQ(Lire(), Etat{});
}

// --- Concurrent runs ---------------------------------------------------------------

// Runs racing on one name: exactly one of them creates the image and writes it whole,
// every other one finds it taken.
TEST_F(Reunion, RacingRunsNeverShareTheImage) {
  const auto plans = Plans(40000, 40000, 40000);
  CreerPlans("img", plans);
  const Etat complet = Reunis("img", plans, 40000);
  for (int manche = 0; manche < 5; ++manche) {
    SCOPED_TRACE(testing::Message() << "round " << manche);
    int reussis = 0;
    for (const Resultat& resultat : LancerEnsemble(std::vector<Lancement>(8, Ici({"img", "200", "200"})))) {
      EXPECT_EQ(resultat.erreurs, "");
      if (resultat.statut == 0) {
        ++reussis;
        EXPECT_TRUE(resultat.sortie == Entete("img") + Conversion(40000)) << resultat.sortie.size() << " bytes";
      } else {
        EXPECT_EQ(resultat.statut, 1);
        EXPECT_EQ(resultat.sortie, Entete("img") + Existe("img.pic"));
      }
    }
    EXPECT_EQ(reussis, 1);
    EXPECT_EQ(Lire(), complet);
    fs::remove(repertoire_ / "img.pic");
  }
}

// --- Both commands, one after the other -------------------------------------------

struct CasAllerRetour {
  std::size_t octets;  // of the image
  std::string Dim1, Dim2;
  std::int32_t pixels;
};

void PrintTo(const CasAllerRetour& c, std::ostream* f) {
  *f << c.Dim1 << " x " << c.Dim2 << ", " << c.octets << " bytes";
}

class AllerRetourReunion : public Reunion, public testing::WithParamInterface<CasAllerRetour> {};

// Splitting an image, then joining its planes, gives back the image's first pixels: all
// that were asked for, or those whole in a short image.
TEST_P(AllerRetourReunion, SplitThenJoinGivesBackTheImage) {
  const CasAllerRetour& cas = GetParam();
  const std::string entree = Aleatoire(cas.octets, static_cast<unsigned>(cas.octets));
  Creer("img.pic", entree);
  const std::int32_t complets = std::min<std::int32_t>(cas.pixels, static_cast<std::int32_t>(cas.octets / 3));
  const int statut = complets == cas.pixels ? 0 : 1;

  Lancement separation = Ici({"img", cas.Dim1, cas.Dim2});
  separation.programme = kSeparerPlans;
  const Resultat s = ::Lancer(separation);
  EXPECT_EQ(s.statut, statut);
  EXPECT_EQ(s.erreurs, "");
  fs::rename(repertoire_ / "img.pic", repertoire_ / "origine");

  const Resultat r = Lancer({"img", cas.Dim1, cas.Dim2});
  EXPECT_EQ(r.statut, statut);
  const std::string rapport = statut == 0 ? Conversion(cas.pixels)
                                          : Compte(cas.pixels) + LignesReference(0, complets + 1) +
                                                Court("img.r", complets, cas.pixels);
  EXPECT_TRUE(r.sortie == Entete("img") + rapport) << r.sortie.size() << " bytes";
  const std::string image = Contenu(repertoire_ / "img.pic");
  EXPECT_TRUE(image == entree.substr(0, 3 * static_cast<std::size_t>(complets)))
      << image.size() << " bytes joined of " << cas.octets;
}

std::vector<CasAllerRetour> CasAllersRetours() {
  std::vector<CasAllerRetour> cas;
  // Around the chunk of 65536 pixels and the progress block of 10000 lines.
  for (std::int32_t pixels : {0, 1, 9999, 10000, 10001, 65535, 65536, 65537, 2 * 65536 + 1})
    cas.push_back({3 * static_cast<std::size_t>(pixels), std::to_string(pixels), "1", pixels});
  cas.push_back({3 * 65536 + 2, "65535", "1", 65535});  // bytes beyond the pixels
  cas.push_back({3 * 65537 - 1, "65537", "1", 65537});  // the last pixel incomplete
  cas.push_back({3 * 1000000, "1000", "1000", 1000000});  // a report far beyond the console buffer
  return cas;
}

INSTANTIATE_TEST_SUITE_P(Tailles, AllerRetourReunion, testing::ValuesIn(CasAllersRetours()));

}  // namespace
