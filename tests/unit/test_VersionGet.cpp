/*
** Office discovery against small installation trees made in temporary
** roots: versions taken and skipped, search order, registry directory,
** configured paths, the registry variable and the server command.
*/
#include <gtest/gtest.h>
#include <dirent.h>
#include <locale.h>
#include <time.h>
#include <string>
#include <vector>

#include "FileIo.h"
#include "VersionGet.h"
#include "MsgRecord.h"
#include "TempTree.h"


// V40 uses CRLF line ends and is still expected to be accepted. VNone has no ProductMajor key, so
// its version can only come from a bootstraprc ProductKey such as B74.
static const char V440[] = "[Version]\nProductMajor=440\n";
static const char V40[] = "[Version]\r\nProductMajor=40\r\n";
static const char V430[] = "[Version]\nProductMajor=430\n";
static const char VNone[] = "[Version]\nbuildid=40(Build:2)\nReferenceOOoMajorMinor=4.1\n";
static const char B74[] = "[Bootstrap]\nInstallMode=<installmode>\nProductKey=LibreOffice 7.4\n";

// Each test gets a new temporary tree. SearchRoots is pointed into rootv, which is fixture
// storage, so SetUp saves it and TearDown puts it back.
class VersionGet : public ::testing::Test {
protected:
  std::string dir;
  std::vector<std::wstring> roots;
  std::vector<const wchar_t *> rootv;
  const wchar_t *const *saved = NULL;

  void SetUp() override
  {
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    dir = TreeNew();
    ASSERT_FALSE(dir.empty());
    saved = SearchRoots;
    // An empty SofficePath makes Soffice_Path_get search the roots, while a non-empty one is taken
    // as configured. All path globals are cleared so no earlier test decides which happens.
    SofficePath[0] = SofficeRdbPath[0] = OfficeInstPath[0] = L'\0';
    SofficeVersion[0] = SofficeCommand[0] = L'\0';
    OfficeReport = 0;
    MsgReset();
  }
  void TearDown() override
  {
    SearchRoots = saved;
    // Restores the locale even when UnconvertibleNameEndsSearch stops at a failed assertion while
    // another locale is set.
    setlocale(LC_CTYPE, "C.UTF-8");
    TreeRemove(dir);
  }
  /* Search the given roots (each under dir, with a trailing "/"). */
  void Roots(std::initializer_list<const char *> names)
  {
    // rootv keeps c_str pointers into roots. It is filled only after roots stops growing, because
    // a reallocation could move short strings. The NULL entry ends the list.
    roots.clear();
    rootv.clear();
    for (const char *n : names) {
      TreeDirs(dir + "/" + n);
      roots.push_back(Wide(dir + "/" + n + "/"));
    }
    for (const auto &r : roots)
      rootv.push_back(r.c_str());
    rootv.push_back(NULL);
    SearchRoots = rootv.data();
  }
  /* root/name/program with the given versionrc and bootstraprc. */
  void Install(const char *root, const char *name, const char *versionrc,
               const char *bootstraprc = NULL)
  {
    std::string prog = dir + "/" + root + "/" + name + "/program";
    // Every install gets program/types, so an accepted candidate can report that directory as its
    // registry path.
    TreeDirs(prog + "/types");
    if (versionrc)
      TreeFile(prog + "/versionrc", versionrc);
    if (bootstraprc)
      TreeFile(prog + "/bootstraprc", bootstraprc);
  }
  std::wstring W(const std::string &rel) { return Wide(dir + "/" + rel); }
};

/* The names of a directory in the order readdir gives them. */
static std::vector<std::string> Entries(const std::string &d)
{
  // Also returns "." and "..". Directory order depends on the filesystem, so tests use this to
  // predict which entry the search meets first.
  std::vector<std::string> v;
  DIR *dp = opendir(d.c_str());
  struct dirent *e;
  while (dp && (e = readdir(dp)) != NULL)
    v.push_back(e->d_name);
  if (dp)
    closedir(dp);
  return v;
}

TEST_F(VersionGet, SearchTakesOnlyKnownVersions)
{
  static const struct {
    const char *id; const char *versionrc; const char *bootstraprc;
    int rc; const wchar_t *version;
  } cases[] = {
    {"v440", V440, NULL, 1, L"440"},
    {"v40", V40, NULL, 1, L"40"},
    {"v430", V430, NULL, -1, L"430"},
    {"no-versionrc", NULL, NULL, -1, L"100"},
    {"key-7.4", VNone, B74, 1, L"7.4"},
    {"key-24.2", NULL, "[Bootstrap]\nProductKey=LibreOffice 24.2\n", 1, L"24.2"},
    {"key-4.3-old", VNone, "[Bootstrap]\nProductKey=LibreOffice 4.3\n", -1, L"100"},
    {"key-no-minor", VNone, "[Bootstrap]\nProductKey=LibreOffice 7\n", -1, L"100"},
    {"key-other-product", VNone, "[Bootstrap]\nProductKey=OpenOffice 7.4\n", -1, L"100"},
    {"key-trailing-text", VNone, "[Bootstrap]\nProductKey=LibreOffice 7.4 beta\n", -1, L"100"},
    {"major-wins-over-key", V430, B74, -1, L"430"},
  };
  for (const auto &c : cases) {
    // Removing r and recreating it gives each case a clean install, with no versionrc or
    // bootstraprc left from the case before.
    TreeRemove(dir + "/r");
    Roots({"r"});
    Install("r", "libreoffice", c.versionrc, c.bootstraprc);
    // Cleared so the previous case's result is not taken as a configured path.
    SofficePath[0] = L'\0';
    EXPECT_EQ(Soffice_Path_get(), c.rc) << c.id;
    EXPECT_STREQ(SofficeVersion, c.version) << c.id;
    /* the paths name the last candidate, accepted or not */
    EXPECT_EQ(std::wstring(SofficePath), W("r/libreoffice/program")) << c.id;
    EXPECT_EQ(std::wstring(OfficeInstPath), W("r/libreoffice")) << c.id;
    // An accepted candidate reports program/types as its registry path. A rejected one leaves the
    // install directory with a trailing slash.
    if (c.rc == 1)
      EXPECT_EQ(std::wstring(SofficeRdbPath), W("r/libreoffice/program/types")) << c.id;
    else
      EXPECT_EQ(std::wstring(SofficeRdbPath), W("r/libreoffice/")) << c.id;
  }
  EXPECT_EQ(MsgCount, 0);
}

TEST_F(VersionGet, SearchOrderOfRootsAndNames)
{
  /* the first two roots hold nothing acceptable; the third is found */
  Roots({"lib", "lib64", "opt"});
  Install("lib", "libreoffice4.3", V430);
  // The lib root fails on a rejected version and a capitalised name. lib64 holds only an
  // openoffice directory, so the match has to come from opt.
  Install("lib", "LibreOffice", V440);            /* capitals: never a candidate */
  Install("lib64", "openoffice", V440);
  Install("opt", "libreoffice4.4", V440);
  EXPECT_EQ(Soffice_Path_get(), 1);
  EXPECT_EQ(std::wstring(SofficePath), W("opt/libreoffice4.4/program"));
  EXPECT_EQ(std::wstring(OfficeInstPath), W("opt/libreoffice4.4"));

  /* none anywhere: -1 */
  Roots({"empty", "missing-root-is-skipped"});
  // With the second root removed, a missing directory is passed over without error, and -1 means
  // nothing was found.
  TreeRemove(dir + "/missing-root-is-skipped");
  SofficePath[0] = L'\0';
  EXPECT_EQ(Soffice_Path_get(), -1);
}

TEST_F(VersionGet, FirstCandidateInDirectoryOrderWins)
{
  Roots({"two"});
  Install("two", "libreoffice-a", V440);
  Install("two", "libreoffice-b", V40);
  // rfind at position 0 is a prefix test. The expected winner is the first libreoffice entry in
  // the order readdir gives.
  std::string first;
  for (const auto &e : Entries(dir + "/two"))
    if (e.rfind("libreoffice", 0) == 0 && first.empty())
      first = e;
  EXPECT_EQ(Soffice_Path_get(), 1);
  EXPECT_EQ(std::wstring(OfficeInstPath), W("two/" + first));
}

TEST_F(VersionGet, RegistryDirectoryByFirstMarker)
{
  Roots({"r"});
  Install("r", "libreoffice", V440);
  TreeDirs(dir + "/r/libreoffice/basis3.4-x/program");
  std::string first;
  // Both basis3.4-x and program exist, so the registry path depends on which one readdir lists
  // first. The expectation follows that same order.
  for (const auto &e : Entries(dir + "/r/libreoffice"))
    if (first.empty() && (e.rfind("basis3.4", 0) == 0 || e.rfind("program", 0) == 0))
      first = e;
  EXPECT_EQ(Soffice_Path_get(), 1);
  if (first == "program")
    EXPECT_EQ(std::wstring(SofficeRdbPath), W("r/libreoffice/program/types"));
  else
    EXPECT_EQ(std::wstring(SofficeRdbPath), W("r/libreoffice/basis3.4-x/program"));
}

/* A name the locale cannot convert ends the search, later roots untried. */
TEST_F(VersionGet, UnconvertibleNameEndsSearch)
{
  static const struct {
    const char *id; const char *locale; const char *name; int rc;
  } cases[] = {
    {"bad-utf8-name", "C.UTF-8", "\xff\xfe", -1},
    {"utf8-name-under-c", "C", "libr\xc3\xa9office", -1},
    {"utf8-name-under-utf8", "C.UTF-8", "libr\xc3\xa9office", 1},
  };
  for (const auto &c : cases) {
    TreeRemove(dir + "/a");
    TreeRemove(dir + "/b");
    Roots({"a", "b"});
    // Root a holds only the troublesome name as a plain file, and b holds a valid install. A
    // result of -1 shows b was never reached; success under UTF-8 shows it was.
    TreeFile(dir + "/a/" + c.name, "");
    Install("b", "libreoffice", V440);
    ASSERT_NE(setlocale(LC_CTYPE, c.locale), nullptr);
    SofficePath[0] = L'\0';
    EXPECT_EQ(Soffice_Path_get(), c.rc) << c.id;
    setlocale(LC_CTYPE, "C.UTF-8");
  }
}

/* A configured program directory: only its version counts. */
TEST_F(VersionGet, ConfiguredPathSkipsSearch)
{
  static const struct {
    const char *id; const char *versionrc; const char *bootstraprc; int rc;
  } cases[] = {
    {"conf-440", V440, NULL, 1},
    {"conf-300", "[Version]\nProductMajor=300\n", NULL, 0},
    {"conf-35", "[Version]\nProductMajor=35\n", NULL, 1},
    {"conf-none", NULL, NULL, 0},
    {"conf-7.4", VNone, B74, 1},
  };
  // The search root holds a valid install. Checking that SofficePath, SofficeRdbPath and
  // OfficeInstPath come back unchanged shows the configured path was used instead of a search. A
  // rejected configured version returns 0, not -1.
  Roots({"search"});
  Install("search", "libreoffice", V440);
  for (const auto &c : cases) {
    TreeRemove(dir + "/conf");
    Install("conf", "lo", c.versionrc, c.bootstraprc);
    std::wstring prog = W("conf/lo/program");
    wcscpy(SofficePath, prog.c_str());
    wcscpy(SofficeRdbPath, L"/configured/rdb");
    OfficeInstPath[0] = L'\0';
    EXPECT_EQ(Soffice_Path_get(), c.rc) << c.id;
    EXPECT_EQ(std::wstring(SofficePath), prog) << c.id;
    EXPECT_STREQ(SofficeRdbPath, L"/configured/rdb") << c.id;
    EXPECT_STREQ(OfficeInstPath, L"") << c.id;
  }
}

/* Too long for the path globals: the candidate is passed over. */
TEST_F(VersionGet, OverlongCandidateIsSkipped)
{
  std::string deep = "r";
  for (int i = 0; i < 5; i++)
    deep += "/" + std::string(200, 'd');
  std::string name = "libreoffice" + std::string(120, 'x');
  Roots({deep.c_str()});
  Install(deep.c_str(), name.c_str(), V440);
  // Five 200-character components plus a 131-character name are asserted to exceed PATH_CAP. The
  // result is -1 with SofficePath left empty, not truncated.
  ASSERT_GT(W(deep + "/" + name + "/program").size(), (size_t)PATH_CAP);
  EXPECT_EQ(Soffice_Path_get(), -1);
  EXPECT_STREQ(SofficePath, L"");
}

TEST_F(VersionGet, EnvSetOverwrites)
{
  // The earlier value must be replaced by a file URL built from SofficeRdbPath plus "/offapi.rdb".
  // The variable is then unset so it does not reach later tests.
  setenv("URE_MORE_TYPES", "file:///old/offapi.rdb", 1);
  wcscpy(SofficeRdbPath, L"/usr/lib/libreoffice/program/types");
  EnvSet();
  EXPECT_STREQ(getenv("URE_MORE_TYPES"),
               "file:///usr/lib/libreoffice/program/types/offapi.rdb");
  unsetenv("URE_MORE_TYPES");
}

TEST_F(VersionGet, ServerCommandText)
{
  static const struct {
    const char *id; const wchar_t *path; const wchar_t *command;
  } cases[] = {
    {"plain", L"/usr/lib/libreoffice/program",
     L"/usr/lib/libreoffice/program/soffice.bin --headless --nofirststartwizard "
     L"--accept='socket,host=localhost,port=2083;urp;StarOffice.ServiceManager' &"},
    {"space-and-quote", L"/opt/my lo's/program",
     L"'/opt/my lo'\\''s/program'/soffice.bin --headless --nofirststartwizard "
     L"--accept='socket,host=localhost,port=2083;urp;StarOffice.ServiceManager' &"},
  };
  OfficeReport = 1;                   /* print, run nothing */
  for (const auto &c : cases) {
    wcscpy(SofficePath, c.path);
    // Captured collects what ServerRun prints: a heading line, then the command indented by two
    // spaces.
    std::string out = Captured([] { ServerRun(ServerTail); });
    EXPECT_STREQ(SofficeCommand, c.command) << c.id;
    char want[2048];
    snprintf(want, sizeof want, "サーバー起動コマンド\n  %ls\n", c.command);
    EXPECT_EQ(out, want) << c.id;
  }
}

/* Waits up to two seconds for a file that a background job writes. */
static std::string Await(const std::string &path)
{
  // 200 polls of 10 ms give about two seconds. A read counts only once it ends in a newline, since
  // the job may still be writing. Otherwise the last read is returned, possibly empty, and the
  // comparison fails.
  for (int i = 0; i < 200; i++) {
    std::string s = TreeRead(path);
    if (!s.empty() && s.back() == '\n')
      return s;
    struct timespec t = {0, 10 * 1000 * 1000};
    nanosleep(&t, NULL);
  }
  return TreeRead(path);
}

/* The path reaches the shell literally, whatever it holds. */
TEST_F(VersionGet, ServerRunQuotesThePath)
{
  static const char *const names[] = {
    "plain", "with space", "semi;colon", "dollar$(touch BAD)", "it's", "日本",
  };
  for (const char *n : names) {
    std::string prog = dir + "/" + n + "/program";
    // fake.sh writes its own path and first argument to "ran" beside itself, so the output shows
    // exactly which path the shell ran.
    TreeFile(prog + "/fake.sh", "#!/bin/sh\necho \"$0 $1\" > \"$(dirname \"$0\")/ran\"\n");
    chmod((prog + "/fake.sh").c_str(), 0755);
    wcscpy(SofficePath, Wide(prog).c_str());
    EXPECT_EQ(ServerRun(L"fake.sh arg"), 0) << n;
    EXPECT_EQ(Await(prog + "/ran"), prog + "/fake.sh arg\n") << n;
  }
  // A file named BAD in the tree or the working directory would mean the $(touch BAD) in a
  // directory name had been run by the shell.
  EXPECT_NE(access((dir + "/BAD").c_str(), F_OK), 0);
  EXPECT_NE(access("BAD", F_OK), 0);
}

TEST_F(VersionGet, OverlongServerCommandRunsNothing)
{
  // 990 characters plus the program and tail are expected not to fit. ServerRun still returns 0
  // but empties SofficeCommand rather than keeping the stale or a cut-off command.
  std::string prog = dir + "/" + std::string(990, 'p');
  wcscpy(SofficePath, Wide(prog).c_str());
  wcscpy(SofficeCommand, L"stale");
  EXPECT_EQ(ServerRun(L"touch-me &"), 0);
  EXPECT_STREQ(SofficeCommand, L"");
}
