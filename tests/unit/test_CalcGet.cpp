/*
** The conversion driver: border completion, merged-area spreading, the
** elapsed time, and the whole run with the bridge, writer and clipboard
** replaced by stubs that this file controls.
*/
#include <gtest/gtest.h>
#include <string.h>
#include <time.h>
#include <wchar.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>

#include "CalcCom.h"
#include "CalcGet.h"
#include "CalcSDK.h"
#include "ExString.h"
#include "FileIo.h"
#include "GtkMain.h"
#include "MsgDisp.h"
#include "Result.h"
#include "Writer.h"
#include "MsgRecord.h"

/* ---- stubs of the modules around the driver ------------------------- */

/* TimeLog comes with the settings reader, which ConverterParamGet uses. */
const char ProgTitle[] = "test";
// This is the settings file name that the test defines for the linked code.
const wchar_t IniName[] = L"Test.ini";

// Fresh resets every control below before each case; AccPos then becomes POS_CAPTURE, not the
// POS_START set here.
static int AccRc = RC_OK;        /* what CalcAcc returns */
static int AccPos = POS_START;   /* Proc_pos it leaves */
static int AccRows = 2;          /* table it builds on success */
static int AccCols = 2;
static int MakeRc = RC_OK;       /* what MakeData returns */
// This counts writer calls, so that failure tests can check that the writer never ran.
static int MakeCalls = 0;
static int MakeSawWidth = -1;    /* left border of cell 0 the writer saw */
static int ClipCalls = 0;        /* ClipWrite calls and the text given */
static const wchar_t *ClipText = NULL;
static int SleepCalls = 0;       /* the driver's one-second waits */

/* The waits are counted, not slept. */
extern "C" unsigned int sleep(unsigned int s)
{
  (void)s;
  // With sleep defined here, each of the driver's waits returns at once and is only counted.
  SleepCalls++;
  return 0;
}

// Proc_pos is set before any failure return, so the driver can choose its message by the stage the
// bridge reached.
int CalcAcc(void)
{
  Proc_pos = AccPos;
  if (AccRc != RC_OK)
    return AccRc;
  Row_no = AccRows;
  Col_no = AccCols;
  // When allocation fails, the stub returns RC_NOMEM like the bridge.
  if (AllocArea() != RC_OK)
    return RC_NOMEM;
  // Every border width and colour is zeroed, so a new table has no borders until BorderComplete or
  // the test adds some.
  for (int i = 0; i < Row_no * Col_no; i++) {
    memset(hyo[i].line_width, 0, sizeof hyo[i].line_width);
    memset(hyo[i].line_color, 0, sizeof hyo[i].line_color);
  }
  return RC_OK;
}

int MakeData(void)
{
  MakeCalls++;
  // This records the left border of cell 0 at the moment the writer starts, so a test can see
  // whether border completion ran first; it is -1 for an empty table.
  MakeSawWidth = Row_no * Col_no > 0 ? hyo[0].line_width[SIDE_LEFT] : -1;
  if (MakeRc != RC_OK)
    return MakeRc;
  if (CharLenNewAlloc(&out_data, 0) != RC_OK)
    return RC_NOMEM;
  // With Out_alloc set to 1, Fresh frees the markup after the run.
  Out_alloc = 1;
  wcscpy(out_data.str, L"<table></table>");
  return RC_OK;
}

static int ParamCalls = 0;        /* ParamGet calls */
static wchar_t ParamSawShown[8];  /* In_shown_text when ParamGet ran */

void ParamGet(void)
{
  ParamCalls++;
  // The copy is taken at call time, so ShownTextThenWriterKeys can tell that shown_text was read
  // before ParamGet. At most 7 characters are copied and element 7 is never written, so the static
  // buffer stays terminated.
  wcsncpy(ParamSawShown, In_shown_text, 7);
}

int ClipWrite(wchar_t *text)
{
  ClipCalls++;
  // Only the pointer is kept, so a test can check that the driver passed out_data.str itself.
  ClipText = text;
  return 0;
}

/* ---- helpers ------------------------------------------------------- */

/* A fresh run: nothing shown, stubs at their defaults, no table. */
static void Fresh(void)
{
  FreeArea();
  // out_data is freed only when Out_alloc is 1, so calling Fresh twice does not free it twice.
  if (Out_alloc == 1)
    CharLenFree(&out_data);
  Out_alloc = 0;
  MsgReset();
  AccRc = RC_OK;
  AccPos = POS_CAPTURE;
  AccRows = 2;
  AccCols = 2;
  MakeRc = RC_OK;
  MakeCalls = ClipCalls = SleepCalls = 0;
  MakeSawWidth = -1;
  ClipText = NULL;
  TimeLog = 0;
  Just1 = NULL;
  // The value -1 shows that a run did not fill in the elapsed time.
  Tmin = Tsec = -1;
  // Plain text with Allline_flag set lets BorderComplete add borders without asking.
  text_flag = TEXT_PLAIN;
  Allline_flag = 1;
  Break_flag = BREAK_RUN;
}

/* A rows x cols table without borders, as the bridge leaves it. */
static void Table(int rows, int cols)
{
  // Building through the stub gives the same borderless table a bridge run would leave. The ASSERT
  // only ends this helper.
  AccRows = rows;
  AccCols = cols;
  ASSERT_EQ(CalcAcc(), RC_OK);
}

static CELL_DATA *Cell(int row, int col)
{
  // Cells are stored row by row; for example, row 1, column 2 of three columns is record 5.
  return &hyo[Col_no * row + col];
}

static void Borders(CELL_DATA *c, int l, int r, int t, int b)
{
  c->line_width[SIDE_LEFT] = l;
  c->line_width[SIDE_RIGHT] = r;
  c->line_width[SIDE_TOP] = t;
  c->line_width[SIDE_BOTTOM] = b;
}

/* Mark rows r0..r1, columns c0..c1 as one merged area. */
static void Merge(int r0, int r1, int c0, int c1)
{
  // Every cell of the area gets mrg_pos 5 first. The anchor is set to 1 afterwards, because the
  // loop also covers it.
  CELL_DATA *a = Cell(r0, c0);
  for (int r = r0; r <= r1; r++)
    for (int c = c0; c <= c1; c++)
      Cell(r, c)->mrg_pos = 5;
  a->mrg_pos = 1;
  a->mrg_area[MA_COL0] = c0;
  a->mrg_area[MA_COL1] = c1;
  a->mrg_area[MA_ROW0] = r0;
  a->mrg_area[MA_ROW1] = r1;
}

class CalcGetTest : public ::testing::Test {
protected:
  // Fresh runs before and after each test, so the shared globals start clean and leave nothing
  // behind.
  void SetUp() override { Fresh(); }
  void TearDown() override { Fresh(); }
};

/* ---- border completion --------------------------------------------- */

TEST_F(CalcGetTest, BorderCompletion)
{
  // Cell (0,0) with any bottom border counts as bordered, so no question is asked and every other
  // side stays 0. With no border, TEXT_CALC and Allline_flag 0, MSG_BORDER_ASK is shown. OK sets
  // every side to 1 and Allline_flag to 1; any other answer cancels and frees the table. Plain and
  // UTF-8 text with Allline_flag set get width 1 without a question.
  static const struct {
    const char *id;
    int flag, allline;       /* text_flag, Allline_flag before */
    int bottom00;            /* bottom border of cell (0,0) before */
    int answer;              /* response to message 2 */
    int rc;
    int msgs[2], nmsg;
    int width;               /* every other border afterwards, -1: freed */
  } cases[] = {
    {"border-one-bottom-kept", TEXT_CALC, 0, 1, MSG_RESPONSE_OK, RC_OK, {0}, 0, 0},
    {"border-calc-none-ok", TEXT_CALC, 0, 0, MSG_RESPONSE_OK, RC_OK, {MSG_BORDER_ASK}, 1, 1},
    {"border-calc-none-cancel", TEXT_CALC, 0, 0, -6, RC_CANCEL,
     {MSG_BORDER_ASK, MSG_CANCELLED}, 2, -1},
    {"border-calc-closed-dialog", TEXT_CALC, 0, 0, -4, RC_CANCEL,
     {MSG_BORDER_ASK, MSG_CANCELLED}, 2, -1},
    {"border-calc-agreed-before", TEXT_CALC, 1, 0, -6, RC_OK, {0}, 0, 1},
    {"border-plain-no-question", TEXT_PLAIN, 1, 0, -6, RC_OK, {0}, 0, 1},
    {"border-utf8-no-question", TEXT_UTF8, 1, 0, -6, RC_OK, {0}, 0, 1},
  };
  for (const auto &c : cases) {
    Fresh();
    Table(2, 3);
    text_flag = c.flag;
    Allline_flag = c.allline;
    MsgAnswer = c.answer;
    Cell(0, 0)->line_width[SIDE_BOTTOM] = c.bottom00;
    EXPECT_EQ(BorderComplete(), c.rc) << c.id;
    ASSERT_EQ(MsgCount, c.nmsg) << c.id;
    for (int k = 0; k < c.nmsg; k++)
      EXPECT_EQ(MsgLog[k], c.msgs[k]) << c.id;
    // A width of -1 in the case table means the cancelled run freed the table, so there are no
    // borders to check.
    if (c.width < 0) {
      EXPECT_EQ(Area_pos, 0) << c.id << ": table freed";
      continue;
    }
    // A single message means the question was answered OK, which must record the agreement in
    // Allline_flag.
    if (c.nmsg == 1) {
      EXPECT_EQ(Allline_flag, 1) << c.id;
    }
    for (int i = 0; i < Row_no * Col_no; i++)
      for (int s = 0; s < 4; s++) {
        int want = c.width;
        // Cell 0 keeps the bottom border the case gave it, because completion only fills empty
        // sides.
        if (i == 0 && s == SIDE_BOTTOM && c.bottom00 != 0)
          want = c.bottom00;
        EXPECT_EQ(hyo[i].line_width[s], want) << c.id << " cell " << i << " side " << s;
      }
  }
}

/* ---- merged areas -------------------------------------------------- */

TEST_F(CalcGetTest, MergeOutlinedWithAnchorBorders)
{
  // The anchor's borders are left 1, right 2, top 1, bottom 2. After spreading, each cell of the 2
  // x 2 area takes the anchor's width on its outer sides and 0 on its inner sides; for example,
  // (0,1) gets right 2 and top 1. Cell (2,2) lies outside the area and keeps its 2s.
  static const struct { const char *id; int row, col, l, r, t, b; } want[] = {
    {"merge-r0c0", 0, 0, 1, 0, 1, 0},
    {"merge-r0c1", 0, 1, 0, 2, 1, 0},
    {"merge-r1c0", 1, 0, 1, 0, 0, 2},
    {"merge-r1c1", 1, 1, 0, 2, 0, 2},
    {"merge-outside-untouched", 2, 2, 2, 2, 2, 2},
  };
  Table(3, 3);
  for (int i = 0; i < 9; i++)
    Borders(&hyo[i], 2, 2, 2, 2);   /* inner borders that must go */
  Merge(0, 1, 0, 1);
  Borders(Cell(0, 0), 1, 2, 1, 2);
  Cell(0, 0)->line_color[SIDE_RIGHT] = 0x123456;
  ASSERT_EQ(MergeSpread(), RC_OK);
  EXPECT_EQ(MsgCount, 0);
  for (const auto &w : want) {
    const CELL_DATA *c = Cell(w.row, w.col);
    EXPECT_EQ(c->line_width[SIDE_LEFT], w.l) << w.id;
    EXPECT_EQ(c->line_width[SIDE_RIGHT], w.r) << w.id;
    EXPECT_EQ(c->line_width[SIDE_TOP], w.t) << w.id;
    EXPECT_EQ(c->line_width[SIDE_BOTTOM], w.b) << w.id;
  }
  EXPECT_EQ(Cell(0, 1)->line_color[SIDE_RIGHT], 0) << "colours are not spread";
}

TEST_F(CalcGetTest, MergeSeveralAreasAndSingleRow)
{
  // In a one-row area, each cell takes the anchor's top and bottom width and only inner left and
  // right sides are cleared. A 1 x 1 anchor keeps all four sides.
  Table(2, 4);
  Merge(0, 0, 0, 2);                 /* one row, three columns */
  Borders(Cell(0, 0), 1, 2, 1, 1);
  Merge(1, 1, 3, 3);                 /* a lone anchor is its own area */
  Borders(Cell(1, 3), 2, 2, 2, 2);
  ASSERT_EQ(MergeSpread(), RC_OK);
  EXPECT_EQ(Cell(0, 1)->line_width[SIDE_LEFT], 0);
  EXPECT_EQ(Cell(0, 1)->line_width[SIDE_TOP], 1);
  EXPECT_EQ(Cell(0, 1)->line_width[SIDE_BOTTOM], 1);
  EXPECT_EQ(Cell(0, 2)->line_width[SIDE_RIGHT], 2);
  EXPECT_EQ(Cell(1, 3)->line_width[SIDE_LEFT], 2);
  EXPECT_EQ(Cell(1, 3)->line_width[SIDE_BOTTOM], 2);
}

TEST_F(CalcGetTest, MergeOutsideTableShowsMessage39)
{
  // Each area reaches outside the 2 x 2 table or runs backwards. MergeSpread reports MSG_NORECT
  // once, returns RC_REPORTED and frees the table.
  static const struct { const char *id; int c0, c1, r0, r1; } cases[] = {
    {"merge-col-beyond", 0, 2, 0, 0},
    {"merge-row-beyond", 0, 0, 0, 2},
    {"merge-negative-start", -1, 0, 0, 0},
    {"merge-inverted", 1, 0, 0, 1},
  };
  for (const auto &c : cases) {
    Fresh();
    Table(2, 2);
    CELL_DATA *a = Cell(0, 0);
    a->mrg_pos = 1;
    a->mrg_area[MA_COL0] = c.c0;
    a->mrg_area[MA_COL1] = c.c1;
    a->mrg_area[MA_ROW0] = c.r0;
    a->mrg_area[MA_ROW1] = c.r1;
    EXPECT_EQ(MergeSpread(), RC_REPORTED) << c.id;
    ASSERT_EQ(MsgCount, 1) << c.id;
    EXPECT_EQ(MsgLog[0], MSG_NORECT) << c.id;
    EXPECT_EQ(Area_pos, 0) << c.id << ": table freed";
  }
}

/* ---- elapsed time -------------------------------------------------- */

TEST(CalcGetTime, ElapsedSeconds)
{
  // Only the day, hour, minute and second fields are filled. In time-month-end, day 31 at 23:59:59
  // to day 1 at 00:00:01 gives 2 seconds, so a smaller day is taken as the following day.
  static const struct {
    const char *id;
    int d1, h1, m1, s1, d2, h2, m2, s2;
    int secs;
  } cases[] = {
    {"time-midnight", 10, 23, 59, 50, 11, 0, 0, 10, 20},
    {"time-same-day", 10, 10, 0, 0, 10, 10, 1, 5, 65},
    {"time-zero", 3, 12, 0, 0, 3, 12, 0, 0, 0},
    {"time-month-end", 31, 23, 59, 59, 1, 0, 0, 1, 2},
    {"time-hours", 5, 1, 2, 3, 5, 3, 4, 5, 2 * 3600 + 2 * 60 + 2},
  };
  for (const auto &c : cases) {
    struct tm a = {}, b = {};
    a.tm_mday = c.d1; a.tm_hour = c.h1; a.tm_min = c.m1; a.tm_sec = c.s1;
    b.tm_mday = c.d2; b.tm_hour = c.h2; b.tm_min = c.m2; b.tm_sec = c.s2;
    EXPECT_EQ(ElapsedSeconds(&a, &b), c.secs) << c.id;
  }
}

/* ---- whole runs ---------------------------------------------------- */

TEST_F(CalcGetTest, BridgeFailureMessageByStage)
{
  // With RC_OFFICE, the message depends on the stage reached, and POS_START shows none. Codes
  // already reported (NOMEM, CANCEL, REPORTED) add no message, and RC_MERGE_OUT shows
  // MSG_CONV_FAIL. The driver always returns RC_REPORTED, and the writer, the clipboard and the
  // waits are never reached.
  static const struct { const char *id; int rc, pos, msg; } cases[] = {
    {"bridge-start", RC_OFFICE, POS_START, -1},
    {"bridge-connect", RC_OFFICE, POS_CONNECT, MSG_NOSTART},
    {"bridge-connected", RC_OFFICE, POS_CONNECTED, MSG_CONV_FAIL},
    {"bridge-paste", RC_OFFICE, POS_PASTE, MSG_CLIP_BAD},
    {"bridge-capture", RC_OFFICE, POS_CAPTURE, MSG_CONV_FAIL},
    {"bridge-merge-out", RC_MERGE_OUT, POS_CAPTURE, MSG_CONV_FAIL},
    {"bridge-nomem-reported", RC_NOMEM, POS_CAPTURE, -1},
    {"bridge-cancel-reported", RC_CANCEL, POS_CAPTURE, -1},
    {"bridge-reported", RC_REPORTED, POS_CONNECT, -1},
  };
  for (const auto &c : cases) {
    Fresh();
    AccRc = c.rc;
    AccPos = c.pos;
    EXPECT_EQ(CalcGet(), RC_REPORTED) << c.id;
    if (c.msg < 0) {
      EXPECT_EQ(MsgCount, 0) << c.id;
    } else {
      ASSERT_EQ(MsgCount, 1) << c.id;
      EXPECT_EQ(MsgLog[0], c.msg) << c.id;
    }
    EXPECT_EQ(MakeCalls, 0) << c.id;
    EXPECT_EQ(ClipCalls, 0) << c.id;
    EXPECT_EQ(SleepCalls, 0) << c.id;
  }
}

TEST_F(CalcGetTest, WriterFailure)
{
  // Any code other than RC_NOMEM, RC_CANCEL and RC_REPORTED, even the unknown 7, is shown as a
  // failed conversion.
  static const struct { const char *id; int rc, msg; } cases[] = {
    {"writer-nomem", RC_NOMEM, MSG_NOMEM},
    {"writer-office", RC_OFFICE, MSG_CONV_FAIL},
    {"writer-other", 7, MSG_CONV_FAIL},
    {"writer-cancel", RC_CANCEL, -1},
    {"writer-reported", RC_REPORTED, -1},
  };
  for (const auto &c : cases) {
    Fresh();
    MakeRc = c.rc;
    EXPECT_EQ(CalcGet(), RC_REPORTED) << c.id;
    if (c.msg < 0) {
      EXPECT_EQ(MsgCount, 0) << c.id;
    } else {
      ASSERT_EQ(MsgCount, 1) << c.id;
      EXPECT_EQ(MsgLog[0], c.msg) << c.id;
    }
    EXPECT_EQ(ClipCalls, 0) << c.id;
    EXPECT_EQ(Area_pos, 0) << c.id << ": table freed";
  }
}

TEST_F(CalcGetTest, CancelBeforeClipboard)
{
  // The driver checks the break request after the writer. It reports MSG_CANCELLED, moves
  // Break_flag to BREAK_CLOSE, refreshes the window at least once and does not touch the
  // clipboard.
  Break_flag = BREAK_ASKED;   /* raised while the writer ran */
  EXPECT_EQ(CalcGet(), RC_CANCEL);
  ASSERT_EQ(MsgCount, 1);
  EXPECT_EQ(MsgLog[0], MSG_CANCELLED);
  EXPECT_EQ(Break_flag, BREAK_CLOSE);
  EXPECT_EQ(ClipCalls, 0);
  EXPECT_EQ(Area_pos, 0);
  EXPECT_GE(RefreshCount, 1);
}

TEST_F(CalcGetTest, SuccessOffersMarkupAndReports)
{
  // With TimeLog on, MSG_DONE_TIME is shown even when there is no start time (Just1 NULL).
  static const struct {
    const char *id;
    int timelog, with_start;
    int msg;
  } cases[] = {
    {"done-no-time", 0, 1, MSG_DONE},
    {"done-time", 1, 1, MSG_DONE_TIME},
    {"done-time-no-start", 1, 0, MSG_DONE_TIME},
  };
  for (const auto &c : cases) {
    Fresh();
    time_t now = time(NULL);
    // The struct is copied because localtime returns a shared buffer.
    struct tm start = *localtime(&now);
    TimeLog = c.timelog;
    Just1 = c.with_start ? &start : NULL;
    EXPECT_EQ(CalcGet(), RC_OK) << c.id;
    ASSERT_EQ(MsgCount, 1) << c.id;
    EXPECT_EQ(MsgLog[0], c.msg) << c.id;
    EXPECT_EQ(ClipCalls, 1) << c.id;
    EXPECT_EQ(ClipText, out_data.str) << c.id << ": the markup itself, not a copy";
    EXPECT_EQ(Out_alloc, 1) << c.id << ": markup lives on";
    EXPECT_EQ(Area_pos, 0) << c.id << ": table freed";
    EXPECT_EQ(ProgressLast, 100) << c.id;
    // The two one-second waits are counted, not slept, so the elapsed time measured stays between
    // 0 and 2 seconds.
    EXPECT_EQ(SleepCalls, 2) << c.id;
    // The stub builds a borderless plain-text table, so a width of 1 at the writer shows that
    // borders were completed before writing.
    EXPECT_EQ(MakeSawWidth, 1) << c.id << ": plain text gets borders";
    if (c.msg == MSG_DONE_TIME) {
      EXPECT_EQ(Tmin, 0) << c.id;
      EXPECT_GE(Tsec, 0) << c.id;
      EXPECT_LE(Tsec, 2) << c.id;
    }
  }
}

/* With no_wait on the driver never pauses; any other value keeps both
** one-second waits.  The outcome is the same either way. */
TEST_F(CalcGetTest, NoWaitSkipsThePauses)
{
  // Only "ON" exactly skips the waits; "on", an empty value and other words keep both of them.
  static const struct { const char *id; const wchar_t *value; int sleeps; } cases[] = {
    {"no-wait-on",    L"ON",  0},
    {"no-wait-lower", L"on",  2},
    {"no-wait-empty", L"",    2},
    {"no-wait-other", L"YES", 2},
  };
  for (const auto &c : cases) {
    Fresh();
    TimeLog = 0;
    wcscpy(In_no_wait, c.value);
    EXPECT_EQ(CalcGet(), RC_OK) << c.id;
    EXPECT_EQ(SleepCalls, c.sleeps) << c.id;
    EXPECT_EQ(ClipCalls, 1) << c.id;
    ASSERT_EQ(MsgCount, 1) << c.id;
    EXPECT_EQ(MsgLog[0], MSG_DONE) << c.id;
  }
  // The global is cleared so that later tests wait as usual.
  In_no_wait[0] = L'\0';
}

/* The converters read shown_text before the writer's own keys, from the
** settings text the reader holds; a missing key leaves it empty. */
TEST(ConverterParamGet, ShownTextThenWriterKeys)
{
  // Only shown_text in [Param] is read, and a missing key replaces the "stale" value with an empty
  // one. ParamGet is called once after shown_text is read.
  static const struct {
    const char *id; const char *file; const wchar_t *shown, *no_wait;
  } cases[] = {
    {"shown-on",      "[Param]\nshown_text=ON\nx=1\n",        L"ON",  L""},
    {"shown-other",   "[Param]\nshown_text=yes\n",             L"yes", L""},
    {"shown-missing", "[Param]\nhtmlversion=5\n",              L"",    L""},
    {"shown-other-section", "[Log]\nshown_text=ON\n[Param]\nx=1\n", L"", L""},
    {"both",          "[Param]\nno_wait=ON\nshown_text=OFF\n", L"OFF", L"ON"},
  };
  for (const auto &c : cases) {
    // mkstemp replaces the X's in path, so the same array is later widened and unlinked.
    char path[] = "/tmp/tv-convparam-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, c.file, strlen(c.file)), (ssize_t)strlen(c.file));
    // The file is closed before ProfileGet opens it, so every written byte is there to read.
    close(fd);
    // Each byte is widened on its own, which works because the template and mkstemp's letters are
    // ASCII.
    std::wstring w(path, path + strlen(path));
    ParamCalls = 0;
    wcscpy(In_shown_text, L"stale");
    wcscpy(In_no_wait, L"stale");
    EXPECT_EQ(ProfileGet(w.c_str(), ConverterParamGet), PROF_OK) << c.id;
    EXPECT_EQ(ParamCalls, 1) << c.id;
    EXPECT_STREQ(ParamSawShown, c.shown) << c.id;
    EXPECT_STREQ(In_shown_text, c.shown) << c.id;
    EXPECT_STREQ(In_no_wait, c.no_wait) << c.id;
    unlink(path);
  }
  In_shown_text[0] = L'\0';
  In_no_wait[0] = L'\0';
}

/* Connect (section Path) and Keep (section Clipboard) are read with the
** Param keys; only "pipe" and "ON" exactly turn them on, and a key in
** another section is not seen.  The shipped files set both. */
TEST(ConverterParamGet, ConnectAndKeep)
{
  // Connect is read from [Path] and Keep from [Clipboard]; a copy of either key in another
  // section, or behind ';', leaves it empty.
  static const struct {
    const char *id; const char *file; const wchar_t *connect, *keep; int pipe, kept;
  } cases[] = {
    {"both-set",      "[Path]\nOffice_path=\nRdb_path=\nConnect=pipe\n[Param]\nx=1\n"
                      "[Clipboard]\nKeep=ON\n",                      L"pipe", L"ON", 1, 1},
    {"missing",       "[Path]\nOffice_path=\n[Param]\nx=1\n",        L"",     L"",   0, 0},
    {"other-values",  "[Path]\nConnect=tcp\n[Clipboard]\nKeep=on\n", L"tcp",  L"on", 0, 0},
    {"pipe-capital",  "[Path]\nConnect=Pipe\n",                      L"Pipe", L"",   0, 0},
    {"wrong-section", "[Param]\nConnect=pipe\nKeep=ON\n",            L"",     L"",   0, 0},
    {"commented",     "[Path]\n;Connect=pipe\n[Clipboard]\n;Keep=ON\n", L"",  L"",   0, 0},
  };
  for (const auto &c : cases) {
    char path[] = "/tmp/tv-convkeys-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, c.file, strlen(c.file)), (ssize_t)strlen(c.file));
    close(fd);
    std::wstring w(path, path + strlen(path));
    wcscpy(In_connect, L"stale");
    wcscpy(In_clip_keep, L"stale");
    EXPECT_EQ(ProfileGet(w.c_str(), ConverterParamGet), PROF_OK) << c.id;
    EXPECT_STREQ(In_connect, c.connect) << c.id;
    EXPECT_STREQ(In_clip_keep, c.keep) << c.id;
    // PipeConnect returns 1 only for exactly "pipe", and ClipKeep only for exactly "ON"; "Pipe",
    // "tcp" and "on" give 0.
    EXPECT_EQ(PipeConnect(), c.pipe) << c.id;
    EXPECT_EQ(ClipKeep(), c.kept) << c.id;
    unlink(path);
  }
  static const char *const shipped[] = {
    "TabvueHtml.ini", "TabvueWiki-mediawiki.ini", "TabvueWiki-dokuwiki.ini",
    "TabvueWiki-gfm.ini", "TabvueWiki-pukiwiki.ini",
  };
  // TV_SOURCE must name the source root; without it the test stops here.
  const char *root = getenv("TV_SOURCE");
  ASSERT_NE(root, nullptr);
  for (const char *name : shipped) {
    std::string p = std::string(root) + "/settings/" + name;
    std::wstring w(p.begin(), p.end());
    // Both values are cleared before each file, so a shipped file that lacks either key fails.
    In_connect[0] = In_clip_keep[0] = L'\0';
    EXPECT_EQ(ProfileGet(w.c_str(), ConverterParamGet), PROF_OK) << name;
    EXPECT_EQ(PipeConnect(), 1) << name;
    EXPECT_EQ(ClipKeep(), 1) << name;
  }
  // The globals are left empty for later tests.
  In_connect[0] = In_clip_keep[0] = L'\0';
}
