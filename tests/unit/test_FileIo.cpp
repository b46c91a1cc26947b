/*
** Wide wrappers, shell quoting, the settings reader's format rules and
** results (from a file and from bytes), and ProfileGet's order, checks
** and defaults.
*/
#include <gtest/gtest.h>
#include <locale.h>
#include <memory>
#include <string>
#include <string.h>
#include <vector>

#include "FileIo.h"
#include "VersionGet.h"
#include "MsgDisp.h"
#include "MsgRecord.h"
#include "TempTree.h"

/* What ParamGet saw: it must run after the Path keys, before Locale. */
static int ParamCalls = 0;
// ParamGet copies these two globals when it runs. A non-empty office path with an empty locale
// shows that the Path section was read before the call and the Locale section after it.
static std::wstring ParamSawOffice, ParamSawLocale;

// ProfileGet and ProfileGetBytes are given this as their callback. It only counts its calls and
// records the two globals, so a test can tell where in the reading order it ran and whether it ran
// at all.
void ParamGet(void)
{
  ParamCalls++;
  ParamSawOffice = SofficePath;
  ParamSawLocale = Locale;
}

// Each test gets a fresh temporary tree, a UTF-8 character locale, an empty message log and a zero
// call count. TearDown undoes the per-test state so that no test can see another's leftovers.
class FileIo : public ::testing::Test {
protected:
  std::string dir;
  void SetUp() override
  {
    // The wide wrappers convert with the current LC_CTYPE, so the Japanese cases need a UTF-8
    // locale. ASSERT stops the test if the locale is not installed.
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    dir = TreeNew();
    ASSERT_FALSE(dir.empty());
    MsgReset();
    ParamCalls = 0;
  }
  void TearDown() override
  {
    // Releases any settings text a test left held. Otherwise a later test's PROF_LOOKUP would find
    // that text instead of reporting that nothing is loaded.
    GetProfileWrapp(PROF_RELEASE, NULL, NULL, NULL, NULL, NULL, 0);
    setlocale(LC_CTYPE, "C.UTF-8");
    TreeRemove(dir);
  }
  // Writes the bytes exactly as given and returns the wide path the FileIo functions expect.
  std::wstring File(const std::string &name, const std::string &bytes)
  {
    TreeFile(dir + "/" + name, bytes);
    return Wide(dir + "/" + name);
  }
};

/* ---------------------------------------------------------------- */

TEST_F(FileIo, GetenvSizeAndFill)
{
  // size is what the null-buffer query returns and count is what the fill returns. For "日本x" the
  // query gives 7, the UTF-8 byte length (3+3+1), while the fill stores 3 wide characters. An
  // unset variable and an empty one both give 0 and an empty result.
  static const struct {
    const char *id; const char *value; int size; int count; const wchar_t *out;
  } cases[] = {
    {"env-unset", NULL, 0, 0, L""},
    {"env-empty", "", 0, 0, L""},
    {"env-ascii", "/usr/lib", 8, 8, L"/usr/lib"},
    {"env-multibyte", "日本x", 7, 3, L"日本x"},
  };
  for (const auto &c : cases) {
    if (c.value)
      setenv("TV_TEST_VAR", c.value, 1);
    else
      unsetenv("TV_TEST_VAR");
    // A zero size with a null buffer only asks how much room the value needs.
    int n = wgetenv(L"TV_TEST_VAR", 0, NULL);
    EXPECT_EQ(n, c.size) << c.id;
    // The '#' filler shows any character the call did not write. With n of 0 a size of 1 is passed
    // so there is still room for the terminator.
    std::wstring out(n + 1, L'#');
    EXPECT_EQ(wgetenv(L"TV_TEST_VAR", n ? n : 1, &out[0]), c.count) << c.id;
    EXPECT_STREQ(out.c_str(), c.out) << c.id;
  }
  unsetenv("TV_TEST_VAR");
}

/* Under the plain C locale no non-ASCII text reaches the system. */
TEST_F(FileIo, UnrepresentableArgumentsFailBeforeTheCall)
{
  // The shell command creates this file only if it actually runs, so its absence proves the call
  // never reached the shell.
  std::string mark = dir + "/ran";
  std::wstring cmd = Wide("touch " + mark + "; echo 日本");
  std::wstring file = File("日本.ini", "[Log]\nTime=ON\n");
  // The locale is switched only after the file is written. The command, file name, directory,
  // variable value and variable name all hold 日本, which the C locale cannot convert, so each
  // wrapper must fail during conversion.
  ASSERT_NE(setlocale(LC_CTYPE, "C"), nullptr);
  EXPECT_EQ(wsystem(cmd.c_str()), -1);
  EXPECT_EQ(access(mark.c_str(), F_OK), -1);
  EXPECT_EQ(wfopen(file.c_str(), L"rb"), nullptr);
  EXPECT_EQ(wopendir(L"/tmp/日本"), nullptr);
  EXPECT_EQ(wsetenv(L"TV_TEST_VAR", L"日本", 1), -1);
  EXPECT_EQ(wgetenv(L"日本", 0, NULL), -1);
  EXPECT_EQ(getenv("TV_TEST_VAR"), nullptr);
}

TEST_F(FileIo, SystemLocaleEnvPassThrough)
{
  // An empty command returns 0. wsystem hands back the raw wait status, so WEXITSTATUS is needed
  // to read the 3.
  EXPECT_EQ(wsystem(L""), 0);
  EXPECT_EQ(WEXITSTATUS(wsystem(L"exit 3")), 3);
  EXPECT_NE(wsetlocale(LC_CTYPE, L""), nullptr);
  EXPECT_EQ(wsetlocale(LC_CTYPE, L"xx_NOWHERE.bogus"), nullptr);
  setenv("TV_TEST_VAR", "old", 1);
  // With an overwrite flag of 0 an existing value is kept and the call still returns 0, as setenv
  // does.
  EXPECT_EQ(wsetenv(L"TV_TEST_VAR", L"new", 0), 0);
  EXPECT_STREQ(getenv("TV_TEST_VAR"), "old");
  EXPECT_EQ(wsetenv(L"TV_TEST_VAR", L"日本", 1), 0);
  EXPECT_STREQ(getenv("TV_TEST_VAR"), "日本");
  unsetenv("TV_TEST_VAR");
}

// FileSizeGet scans the directory's entries. It returns 1 on an exact, case-sensitive match, 0
// when no entry matches, and -1 when the directory cannot be opened. "." is present in every
// directory.
TEST_F(FileIo, FileSizeGetTellsExistence)
{
  File("TabvueHtml.ini", "");
  std::wstring d = Wide(dir);
  static const struct { const char *id; const wchar_t *name; int rc; } cases[] = {
    {"entry-present", L"TabvueHtml.ini", 1},
    {"entry-case-differs", L"tabvuehtml.ini", 0},
    {"entry-absent", L"TabvueWiki.ini", 0},
    {"entry-dot", L".", 1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FileSizeGet(d.c_str(), c.name), c.rc) << c.id;
  EXPECT_EQ(FileSizeGet(Wide(dir + "/none").c_str(), L"x"), -1);
  /* an entry name invalid in the locale ends the scan, found or not */
  TreeFile(dir + "/\xff\xfe", "");
  // TabvueWiki.ini is absent, so without the bytes 0xff 0xfe, which are not valid UTF-8, this scan
  // would return 0.
  EXPECT_EQ(FileSizeGet(d.c_str(), L"TabvueWiki.ini"), -1);
}

/* ---------------------------------------------------------------- */

TEST_F(FileIo, ShellQuoteForms)
{
  // The return value is the length written. Text without shell-special characters stays bare
  // unless always is set. Otherwise it is wrapped in single quotes and each quote inside becomes
  // '\''. For example "/it's" (5 characters) becomes '/it'\''s' (10). Empty text gives an empty
  // result of length 0.
  static const struct {
    const char *id; const wchar_t *text; int always; const wchar_t *out;
  } cases[] = {
    {"quote-plain-bare", L"/usr/lib/libre-office_7.4+x/program", 0,
     L"/usr/lib/libre-office_7.4+x/program"},
    {"quote-plain-always", L"/opt/tabvue/tabvue-html", 1,
     L"'/opt/tabvue/tabvue-html'"},
    {"quote-space", L"/a b", 0, L"'/a b'"},
    {"quote-single", L"/it's", 0, L"'/it'\\''s'"},
    {"quote-single-always", L"'", 1, L"''\\'''"},
    {"quote-wide", L"/日本", 0, L"'/日本'"},
    {"quote-empty", L"", 0, L""},
  };
  for (const auto &c : cases) {
    wchar_t out[64];
    EXPECT_EQ(ShellQuote(out, 64, c.text, c.always), (int)wcslen(c.out)) << c.id;
    EXPECT_STREQ(out, c.out) << c.id;
  }
  wchar_t small[8];
  // On overflow the call returns -1 and leaves an empty string. Quoting "/abc de" would also need
  // 9 characters, while the bare "/abcdef" needs 7 plus the terminator, exactly 8.
  EXPECT_EQ(ShellQuote(small, 8, L"/abcdef", 1), -1);     /* needs 9 */
  EXPECT_STREQ(small, L"");
  EXPECT_EQ(ShellQuote(small, 8, L"/abc de", 0), -1);
  EXPECT_EQ(ShellQuote(small, 8, L"/abcdef", 0), 7);      /* exact fit */
}

/* The shell must read each quoted text back exactly. */
TEST_F(FileIo, ShellQuoteSurvivesTheShell)
{
  // Each text holds something the shell would otherwise act on: expansion, splitting, globbing,
  // escapes or an option-like word. If quoting failed, the $(...) entry would create SHOULD_NOT,
  // which is checked after the loop.
  static const char *const texts[] = {
    "a b", "semi;colon", "$(touch SHOULD_NOT)", "it's", "''", "back\\slash",
    "`x`", "tab\there", "star*", "日本 語", "-n",
  };
  for (const char *t : texts) {
    wchar_t q[256], cmd[512];
    std::string out = dir + "/out";
    ASSERT_GT(ShellQuote(q, 256, Wide(t).c_str(), 0), 0) << t;
    // %% gives printf the literal format %s, so the quoted word is printed unchanged into out and
    // compared byte for byte.
    swprintf(cmd, 512, L"cd %ls && printf '%%s' %ls > out", Wide(dir).c_str(), q);
    EXPECT_EQ(wsystem(cmd), 0) << t;
    EXPECT_EQ(TreeRead(out), t) << t;
  }
  EXPECT_NE(access((dir + "/SHOULD_NOT").c_str(), F_OK), 0);
}

/* ---------------------------------------------------------------- */

/* One load, one lookup, one release; the default is "DEF". */
TEST_F(FileIo, ReaderFormatRules)
{
  // The table pins down the reader's matching rules. A line's value counts only once it ends in
  // CR, LF or CRLF. Blanks after '=' are skipped, but a tab is not. A key matches wherever its
  // text occurs, even inside "Timeout" or a value. A header matches when its name occurs inside
  // the brackets. Any '[' ends the current section. Section and key names are case-sensitive.
  static const struct {
    const char *id; std::string text; const wchar_t *section; const wchar_t *key;
    int rc; const wchar_t *value;
  } cases[] = {
    {"lf", "[Log]\nTime=ON\n", L"Log", L"Time", 0, L"ON"},
    {"crlf", "[Log]\r\nTime=ON\r\n", L"Log", L"Time", 0, L"ON"},
    {"cr", "[Log]\rTime=ON\r", L"Log", L"Time", 0, L"ON"},
    {"no-final-eol", "[Log]\nTime=ON", L"Log", L"Time", 0, L"DEF"},
    {"spaces-around-eq", "[Log]\nTime =   ON\n", L"Log", L"Time", 0, L"ON"},
    {"tab-after-eq", "[Log]\nTime=\tON\n", L"Log", L"Time", 0, L"\tON"},
    {"trailing-blanks-kept", "[Log]\nTime=ON \t\n", L"Log", L"Time", 0, L"ON \t"},
    {"empty-value", "[Log]\nTime=\nX=1\n", L"Log", L"Time", 0, L""},
    {"spaces-then-eol", "[Log]\nTime=   \r\n", L"Log", L"Time", 0, L""},
    {"eq-on-next-line", "[Log]\nTime\n=ON\n", L"Log", L"Time", 0, L"ON"},
    {"comment-skipped", "[Log]\n;Time=OFF\nTime=ON\n", L"Log", L"Time", 0, L"ON"},
    {"comment-crlf", "[Log]\r\n;Time=OFF\r\nTime=ON\r\n", L"Log", L"Time", 0, L"ON"},
    {"comment-only", "[Log]\n;Time=OFF\nX=1\n", L"Log", L"Time", -3, L"DEF"},
    {"comment-header-first-line", ";[Log]\nTime=X\n", L"Log", L"Time", 0, L"X"},
    {"comment-header-later", "[A]\n;[Log]\nTime=X\n", L"Log", L"Time", -3, L"DEF"},
    {"prefix-key", "[Log]\nTimeout=5\nTime=OFF\n", L"Log", L"Time", 0, L"5"},
    {"key-inside-value", "[Log]\nX=OnTime=7\n", L"Log", L"Time", 0, L"7"},
    {"bracket-in-value", "[Log]\nA=x[y\nTime=ON\n", L"Log", L"Time", -3, L"DEF"},
    {"bracket-then-header", "[Log]\nA=x[y\n[Log]\nTime=ON\n", L"Log", L"Time", 0, L"ON"},
    {"header-contains-name", "[MyLog]\nTime=ON\n", L"Log", L"Time", 0, L"ON"},
    {"header-name-inside", "[OldLogs]\nTime=ON\n", L"Log", L"Time", 0, L"ON"},
    {"section-case", "[log]\nTime=ON\n", L"Log", L"Time", -3, L"DEF"},
    {"key-case", "[Log]\ntime=ON\n", L"Log", L"Time", -3, L"DEF"},
    {"other-section", "[Other]\nTime=ON\n[Log]\nX=1\n", L"Log", L"Time", -3, L"DEF"},
    {"second-section", "[Log]\nTime=A\n[Path]\nTime=B\n", L"Path", L"Time", 0, L"B"},
    {"last-char-unexamined", "[Log]\nX=1\nT", L"Log", L"T", -3, L"DEF"},
    {"utf8-bom", "\xEF\xBB\xBF[Log]\nTime=ON\n", L"Log", L"Time", 0, L"ON"},
    {"utf8-value", "[Log]\nTime=日本\n", L"Log", L"Time", 0, L"日本"},
    {"nul-ends-text", std::string("[Log]\nTime=ON\n\0\xff[Log]", 21), L"Log",
     L"Time", 0, L"ON"},
    {"empty-file", "", L"Log", L"Time", -3, L"DEF"},
  };
  for (const auto &c : cases) {
    std::wstring f = File("t.ini", c.text);
    wchar_t out[64];
    // PROF_LOAD reads the file and performs the lookup in the same call. A -3 always comes with
    // the default copied to out, while "no-final-eol" returns 0 yet still gives the default.
    EXPECT_EQ(GetProfileWrapp(PROF_LOAD, f.c_str(), c.section, c.key, L"DEF",
                              out, 64), c.rc) << c.id;
    EXPECT_STREQ(out, c.value) << c.id;
    // Release returns 0 and drops the text, so the next case loads afresh from the rewritten
    // t.ini.
    EXPECT_EQ(GetProfileWrapp(PROF_RELEASE, NULL, NULL, NULL, NULL, NULL, 0), 0);
    EXPECT_EQ(MsgCount, 0) << c.id;
  }
}

// A 600-character value put into a 500-character buffer is cut to 499 characters plus the
// terminator, and the call still returns 0.
TEST_F(FileIo, ReaderCapacityCuts)
{
  std::string v600(600, 'x');
  std::wstring f = File("t.ini", "[Locale]\nLocale=" + v600 + "\n");
  wchar_t out[500];
  ASSERT_EQ(GetProfileWrapp(PROF_LOAD, f.c_str(), L"Locale", L"Locale", L"",
                            out, 500), 0);
  EXPECT_EQ(wcslen(out), 499u);
  /* the default is cut the same way */
  wchar_t small[4];
  // The text loaded above is still held, so this is a plain lookup. Section "No" is absent, giving
  // -3, and "default" is cut to the 3 characters that fit.
  EXPECT_EQ(GetProfileWrapp(PROF_LOOKUP, NULL, L"No", L"Key", L"default",
                            small, 4), -3);
  EXPECT_STREQ(small, L"def");
}

// -1 means no text is held, whether because nothing was loaded or because the file is missing.
// Even then the default is copied to out, and no message is posted.
TEST_F(FileIo, ReaderModesAndFailures)
{
  wchar_t out[16];
  /* lookup with nothing loaded */
  EXPECT_EQ(GetProfileWrapp(PROF_LOOKUP, NULL, L"Log", L"Time", L"D", out, 16), -1);
  EXPECT_STREQ(out, L"D");
  /* no such file: -1, silent */
  std::wstring none = Wide(dir + "/none.ini");
  EXPECT_EQ(GetProfileWrapp(PROF_LOAD, none.c_str(), L"Log", L"Time", L"D", out, 16), -1);
  EXPECT_EQ(MsgCount, 0);
  /* a loaded text serves many lookups until it is released */
  std::wstring f = File("t.ini", "[Log]\nTime=ON\n[Path]\nRdb_path=/r\n");
  EXPECT_EQ(GetProfileWrapp(PROF_LOAD, f.c_str(), L"Log", L"Time", L"D", out, 16), 0);
  EXPECT_EQ(GetProfileWrapp(PROF_LOOKUP, NULL, L"Path", L"Rdb_path", L"D", out, 16), 0);
  EXPECT_STREQ(out, L"/r");
  /* loading again without a release replaces the text */
  std::wstring g = File("u.ini", "[Log]\nTime=OFF\n");
  // This load also searches the new text, so "OFF" rather than "ON" shows that the old text was
  // replaced.
  EXPECT_EQ(GetProfileWrapp(PROF_LOAD, g.c_str(), L"Log", L"Time", L"D", out, 16), 0);
  EXPECT_STREQ(out, L"OFF");
  GetProfileWrapp(PROF_RELEASE, NULL, NULL, NULL, NULL, NULL, 0);
  EXPECT_EQ(GetProfileWrapp(PROF_LOOKUP, NULL, L"Log", L"Time", L"D", out, 16), -1);
  /* a directory is not a settings file */
  EXPECT_LT(GetProfileWrapp(PROF_LOAD, Wide(dir).c_str(), L"Log", L"Time", L"D",
                            out, 16), 0);
  EXPECT_STREQ(out, L"D");
}

// The three cases are a UTF-16 byte order mark, 0xc3 followed by a byte that cannot continue it,
// and UTF-8 text under the C locale. Each must return -9 with exactly one MSG_INI_BAD and leave no
// text held.
TEST_F(FileIo, ReaderRejectsInvalidText)
{
  static const struct {
    const char *id; const char *locale; std::string text;
  } cases[] = {
    {"utf16-le-bom", "C.UTF-8", std::string("\xff\xfe[\0L\0o\0g\0]\0\n\0", 14)},
    {"utf8-bad-byte", "C.UTF-8", "[Log]\nTime=\xc3\x28\n"},
    {"non-ascii-under-c", "C", "[Log]\nTime=日本\n"},
  };
  for (const auto &c : cases) {
    MsgReset();
    std::wstring f = File("t.ini", c.text);
    ASSERT_NE(setlocale(LC_CTYPE, c.locale), nullptr) << c.id;
    wchar_t out[16];
    EXPECT_EQ(GetProfileWrapp(PROF_LOAD, f.c_str(), L"Log", L"Time", L"D", out, 16),
              -9) << c.id;
    EXPECT_STREQ(out, L"D") << c.id;
    ASSERT_EQ(MsgCount, 1) << c.id;
    EXPECT_EQ(MsgLog[0], MSG_INI_BAD) << c.id;
    EXPECT_EQ(GetProfileWrapp(PROF_LOOKUP, NULL, L"Log", L"Time", L"D", out, 16),
              -1) << c.id;
    // Each case sets its own locale, so UTF-8 is restored before the next case and before
    // TearDown.
    setlocale(LC_CTYPE, "C.UTF-8");
  }
}

/* ---------------------------------------------------------------- */

TEST_F(FileIo, ProfileGetFillsEveryKey)
{
  // Every section uses CRLF endings. Time=OFF must give TimeLog 0, and each string key must land
  // in its global.
  std::wstring f = File("TabvueHtml.ini",
      "[Log]\r\nTime=OFF\r\n[Path]\r\nOffice_path=/o/program\r\nRdb_path=/o/types\r\n"
      "[Param]\r\nhtmlversion=5\r\n[Locale]\r\nLocale=C.UTF-8\r\n"
      "[Evasion]\r\nEvasion=ON\r\n");
  ASSERT_EQ(ProfileGet(f.c_str(), ParamGet), 0);
  EXPECT_EQ(TimeLog, 0);
  EXPECT_STREQ(SofficePath, L"/o/program");
  EXPECT_STREQ(SofficeRdbPath, L"/o/types");
  EXPECT_STREQ(Locale, L"C.UTF-8");
  EXPECT_STREQ(Evasion, L"ON");
  EXPECT_EQ(ParamCalls, 1);
  EXPECT_EQ(ParamSawOffice, L"/o/program");   /* Path already read */
  EXPECT_EQ(ParamSawLocale, L"");             /* Locale not yet */
  EXPECT_EQ(MsgCount, 0);
  /* the text is released afterwards */
  wchar_t out[8];
  EXPECT_EQ(GetProfileWrapp(PROF_LOOKUP, NULL, L"Log", L"Time", L"", out, 8), -1);
}

TEST_F(FileIo, ProfileGetDefaults)
{
  // TimeLog is 1 when Time reads exactly "ON" or gives no usable value: no file, no key, or a line
  // without an ending. A leading tab or lowercase yields 0. The stale strings must be overwritten
  // by empty paths and locale and by Evasion "OFF", and ParamGet still runs once.
  static const struct {
    const char *id; const char *text; int timelog;
  } cases[] = {
    {"missing-file", NULL, 1},
    {"empty-file", "", 1},
    {"time-on", "[Log]\nTime=ON\n", 1},
    {"time-tab-on", "[Log]\nTime=\tON\n", 0},
    {"time-lower", "[Log]\nTime=on\n", 0},
    {"time-no-eol", "[Log]\nTime=OFF", 1},
  };
  for (const auto &c : cases) {
    std::wstring f = Wide(dir + "/none.ini");
    if (c.text)
      f = File("p.ini", c.text);
    wcscpy(SofficePath, L"stale");
    wcscpy(SofficeRdbPath, L"stale");
    wcscpy(Locale, L"stale");
    wcscpy(Evasion, L"stale");
    ParamCalls = 0;
    EXPECT_EQ(ProfileGet(f.c_str(), ParamGet), 0) << c.id;
    EXPECT_EQ(TimeLog, c.timelog) << c.id;
    EXPECT_STREQ(SofficePath, L"") << c.id;
    EXPECT_STREQ(SofficeRdbPath, L"") << c.id;
    EXPECT_STREQ(Locale, L"") << c.id;
    EXPECT_STREQ(Evasion, L"OFF") << c.id;
    EXPECT_EQ(ParamCalls, 1) << c.id;
    EXPECT_EQ(MsgCount, 0) << c.id;
  }
}

TEST_F(FileIo, ProfileGetRefuses)
{
  // Refusal cases: a Path section that sets only one of Office_path and Rdb_path gives
  // MSG_INI_PATHS, and invalid text gives MSG_INI_BAD. Each returns -9 with one message, never
  // calls ParamGet, and leaves no text held.
  static const struct {
    const char *id; const char *locale; std::string text; int msg; int params;
  } cases[] = {
    {"office-only", "C.UTF-8", "[Path]\nOffice_path=/o/program\nRdb_path=\n",
     MSG_INI_PATHS, 0},
    {"rdb-only", "C.UTF-8", "[Path]\nRdb_path=/o/types\n", MSG_INI_PATHS, 0},
    {"utf16", "C.UTF-8", std::string("\xff\xfe[\0L\0o\0g\0]\0\n\0", 14),
     MSG_INI_BAD, 0},
    {"japanese-under-c", "C", "[Log]\nTime=ON\n[Locale]\nLocale=日本\n",
     MSG_INI_BAD, 0},
  };
  for (const auto &c : cases) {
    MsgReset();
    ParamCalls = 0;
    std::wstring f = File("p.ini", c.text);
    ASSERT_NE(setlocale(LC_CTYPE, c.locale), nullptr);
    EXPECT_EQ(ProfileGet(f.c_str(), ParamGet), -9) << c.id;
    ASSERT_EQ(MsgCount, 1) << c.id;
    EXPECT_EQ(MsgLog[0], c.msg) << c.id;
    EXPECT_EQ(ParamCalls, c.params) << c.id;
    wchar_t out[8];
    EXPECT_EQ(GetProfileWrapp(PROF_LOOKUP, NULL, L"Log", L"Time", L"", out, 8),
              -1) << c.id;
    setlocale(LC_CTYPE, "C.UTF-8");
  }
}

// A 600-character Locale is kept as 499 characters and an 80-character Evasion as 49.
TEST_F(FileIo, ProfileGetCutsLongLocale)
{
  std::wstring f = File("p.ini", "[Locale]\nLocale=" + std::string(600, 'L') +
                        "\n[Evasion]\nEvasion=" + std::string(80, 'E') + "\n");
  ASSERT_EQ(ProfileGet(f.c_str(), ParamGet), 0);
  EXPECT_EQ(wcslen(Locale), 499u);
  EXPECT_EQ(wcslen(Evasion), 49u);
}

/* ---------------------------------------------------------------- */

/* Every lookup the programs' common keys make, plus a prefix and an
** absent one, as "rc:value" lines; the text stays held. */
static std::wstring LookupsOfHeld(void)
{
  static const struct { const wchar_t *section, *key; } keys[] = {
    {L"Log", L"Time"}, {L"Path", L"Office_path"}, {L"Path", L"Rdb_path"},
    {L"Param", L"cell"}, {L"Locale", L"Locale"}, {L"Evasion", L"Evasion"},
    {L"None", L"x"},
  };
  std::wstring all;
  for (const auto &k : keys) {
    wchar_t out[32];
    // Each result is cut to 31 characters, the same way for both sources, so equal strings mean
    // equal lookups.
    int rc = GetProfileWrapp(PROF_LOOKUP, NULL, k.section, k.key, L"D", out, 32);
    all += std::to_wstring(rc) + L":" + out + L"\n";
  }
  return all;
}

/* The settings globals and what the program's ParamGet saw, as text. */
static std::wstring SettingsSeen(int rc)
{
  // ParamSawOffice is included so the comparison also checks that both sources call ParamGet at
  // the same point in the reading order.
  return std::to_wstring(rc) + L"|" + std::to_wstring(TimeLog) + L"|" +
         SofficePath + L"|" + SofficeRdbPath + L"|" + Locale + L"|" + Evasion +
         L"|" + std::to_wstring(ParamCalls) + L"|" + ParamSawOffice;
}

/* The same bytes read from a file and taken from memory: the same
** results, values, messages and settings, through the reader and
** through ProfileGet. */
TEST_F(FileIo, BytesReadAsTheirFileReads)
{
  // These cases span both success and failure: CRLF, comments and key prefixes, a NUL inside the
  // text, a BOM, a malformed byte, a UTF-8 sequence cut off at the end, UTF-16, non-ASCII under
  // the C locale, one path without its partner, and no bytes at all.
  static const struct {
    const char *id; const char *locale; std::string text;
  } cases[] = {
    {"mem-crlf", "C.UTF-8", "[Log]\r\nTime=OFF\r\n[Path]\r\nOffice_path=/o\r\n"
                            "Rdb_path=/r\r\n[Param]\r\ncell_sep=|\r\n[Locale]\r\n"
                            "Locale=C\r\n[Evasion]\r\nEvasion=ON\r\n"},
    {"mem-comment-prefix", "C.UTF-8", "[Log]\n;Time=A\nTimeout=B\n[Param]\ncellx=y\n"},
    {"mem-nul-inside", "C.UTF-8",
     std::string("[Log]\nTime=OFF\n\0\xff[Evasion]\nEvasion=ON\n", 38)},
    {"mem-bom-utf8", "C.UTF-8", "\xEF\xBB\xBF[Locale]\nLocale=日本\n"},
    {"mem-bad-byte", "C.UTF-8", "[Log]\nTime=\xc3\x28\n"},
    {"mem-cut-sequence", "C.UTF-8", "[Log]\nTime=OFF\n\xe6\x97"},
    {"mem-utf16", "C.UTF-8", std::string("\xff\xfe[\0L\0o\0g\0]\0\n\0", 14)},
    {"mem-non-ascii-under-c", "C", "[Log]\nTime=日本\n"},
    {"mem-paths-half", "C.UTF-8", "[Path]\nOffice_path=/o\n"},
    {"mem-empty", "C.UTF-8", ""},
  };
  for (const auto &c : cases) {
    std::wstring f = File("m.ini", c.text);
    std::wstring seen[2], settings[2];
    int msgs[2];
    ASSERT_NE(setlocale(LC_CTYPE, c.locale), nullptr) << c.id;
    // Pass 0 reads the file and pass 1 reads the same bytes from memory. The collected text of the
    // two passes must match exactly.
    for (int from_memory = 0; from_memory < 2; from_memory++) {
      /* exactly the text's bytes, no terminator; never null */
      std::unique_ptr<char[]> bytes(new char[c.text.size()]);
      memcpy(bytes.get(), c.text.data(), c.text.size());
      MsgReset();
      int rc = from_memory ? ProfileTake(bytes.get(), c.text.size())
                           : GetProfileWrapp(PROF_LOAD, f.c_str(), L"Log", L"Time",
                                             L"D", NULL, 0);
      if (from_memory && rc == PROF_OK)    /* PROF_LOAD looks up as well */
        rc = GetProfileWrapp(PROF_LOOKUP, NULL, L"Log", L"Time", L"D", NULL, 0);
      seen[from_memory] = std::to_wstring(rc) + L"\n" + LookupsOfHeld();
      GetProfileWrapp(PROF_RELEASE, NULL, NULL, NULL, NULL, NULL, 0);
      ParamCalls = 0;
      // Every global starts from a stale value, so a global one path sets and the other leaves
      // alone shows up as a difference.
      ParamSawOffice = L"stale";
      TimeLog = -1;
      wcscpy(SofficePath, L"stale");
      wcscpy(SofficeRdbPath, L"stale");
      wcscpy(Locale, L"stale");
      wcscpy(Evasion, L"stale");
      rc = from_memory ? ProfileGetBytes(bytes.get(), c.text.size(), ParamGet)
                       : ProfileGet(f.c_str(), ParamGet);
      settings[from_memory] = SettingsSeen(rc);
      msgs[from_memory] = MsgCount;
    }
    EXPECT_EQ(seen[1], seen[0]) << c.id;
    EXPECT_EQ(settings[1], settings[0]) << c.id;
    EXPECT_EQ(msgs[1], msgs[0]) << c.id;
    setlocale(LC_CTYPE, "C.UTF-8");
  }
}

/* A take replaces what is held, reads only its own bytes, and leaves
** nothing held when it fails; null bytes read as a missing file. */
TEST_F(FileIo, BytesTakeModes)
{
  wchar_t out[16];
  std::string longer = "[Log]\nTime=ON\n[Log]\nTime=OFF\n";
  // The first 14 bytes are "[Log]\nTime=ON\n" (5+1+7+1).
  std::vector<char> first(longer.begin(), longer.begin() + 14);   /* first line pair */
  ASSERT_EQ(ProfileTake(first.data(), first.size()), PROF_OK);
  EXPECT_EQ(GetProfileWrapp(PROF_LOOKUP, NULL, L"Log", L"Time", L"D", out, 16), PROF_OK);
  EXPECT_STREQ(out, L"ON");
  /* the second section lies beyond the bytes given */
  EXPECT_EQ(ProfileTake(longer.data(), 14), PROF_OK);
  // Byte 14 onward holds "Time=OFF". If the reader looked past the given length, the key "Time=OF"
  // would be found there and this lookup would return PROF_OK.
  EXPECT_EQ(GetProfileWrapp(PROF_LOOKUP, NULL, L"Log", L"Time=OF", L"D", out, 16),
            PROF_NOTFOUND);
  /* a bad text drops the one held before, with one message */
  EXPECT_EQ(ProfileTake("[Log]\nTime=\xff\n", 13), PROF_BADTEXT);
  ASSERT_EQ(MsgCount, 1);
  EXPECT_EQ(MsgLog[0], MSG_INI_BAD);
  EXPECT_EQ(GetProfileWrapp(PROF_LOOKUP, NULL, L"Log", L"Time", L"D", out, 16),
            PROF_NOTEXT);
  /* null bytes: nothing held; ProfileGetBytes gives the defaults */
  ASSERT_EQ(ProfileTake(first.data(), first.size()), PROF_OK);
  // A null pointer with a nonzero length is refused without a message and also drops the text held
  // before.
  EXPECT_EQ(ProfileTake(NULL, 5), PROF_NOTEXT);
  EXPECT_EQ(GetProfileWrapp(PROF_LOOKUP, NULL, L"Log", L"Time", L"D", out, 16),
            PROF_NOTEXT);
  wcscpy(Evasion, L"stale");
  EXPECT_EQ(ProfileGetBytes(NULL, 0, ParamGet), PROF_OK);
  EXPECT_EQ(TimeLog, 1);
  EXPECT_STREQ(Evasion, L"OFF");
  EXPECT_EQ(ParamCalls, 1);
  // The only message is still the one from the bad take, so neither the null take nor
  // ProfileGetBytes with null bytes posts one.
  EXPECT_EQ(MsgCount, 1);
}

/* Lookups in several sections of one held text, in any order, give what
** each gives alone; a new text is searched afresh. */
TEST_F(FileIo, LookupsAcrossSectionsOfOneText)
{
  // The text holds a 70-character section name and an empty name "[]". Param appears twice, and
  // cell_mrgh is set only under the second header because the first has it commented out.
  std::string longname(70, 'S');
  std::string text = "[Log]\nTime=OFF\n[Param]\ncell_sep=|\n;cell_mrgh=no\n"
                     "[" + longname + "]\nkey=long\n[Param]\ncell_mrgh=yes\n"
                     "[]\nx=empty-name\n";
  static const struct {
    const char *id; const wchar_t *section; const wchar_t *key; int rc; const wchar_t *value;
  } cases[] = {
    {"across-log", L"Log", L"Time", PROF_OK, L"OFF"},
    {"across-param", L"Param", L"cell_sep", PROF_OK, L"|"},
    {"across-param-second-header", L"Param", L"cell_mrgh", PROF_OK, L"yes"},
    {"across-absent", L"Param", L"Time", PROF_NOTFOUND, L"D"},
    {"across-empty-name", L"", L"x", PROF_OK, L"empty-name"},
    {"across-long-name", NULL, L"key", PROF_OK, L"long"},
  };
  std::wstring wlong = Wide(longname);
  ASSERT_EQ(ProfileTake(text.data(), text.size()), PROF_OK);
  // The backward pass shows that no lookup depends on where the previous lookup left off in the
  // held text.
  for (int pass = 0; pass < 2; pass++)        /* forwards, then backwards */
    for (size_t n = 0; n < sizeof cases / sizeof cases[0]; n++) {
      const auto &c = cases[pass == 0 ? n : sizeof cases / sizeof cases[0] - 1 - n];
      wchar_t out[16];
      // A null section in the table stands for the 70-character name built above.
      EXPECT_EQ(GetProfileWrapp(PROF_LOOKUP, NULL, c.section ? c.section : wlong.c_str(),
                                c.key, L"D", out, 16), c.rc) << c.id << " pass " << pass;
      EXPECT_STREQ(out, c.value) << c.id << " pass " << pass;
    }
  std::string other = "[Param]\ncell_sep=!\n";
  ASSERT_EQ(ProfileTake(other.data(), other.size()), PROF_OK);
  wchar_t out[16];
  // A "|" here would mean the lookup still saw the previous text.
  EXPECT_EQ(GetProfileWrapp(PROF_LOOKUP, NULL, L"Param", L"cell_sep", L"D", out, 16), PROF_OK);
  EXPECT_STREQ(out, L"!");
}
