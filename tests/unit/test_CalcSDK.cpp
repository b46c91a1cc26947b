/*
** Unit tests of the Office bridge's paths that need no Office: the
** cancel check on entry, plain text, and CalcEnd with no document.
** The Office paths are tested end to end against a real Calc.
*/
#include <gtest/gtest.h>
#include <string.h>

#include "CalcCom.h"
#include "CalcSDK.h"
#include "MsgDisp.h"
#include "MsgRecord.h"
#include "Result.h"


static void Fresh(int flag, const wchar_t *text)
{
  FreeArea();
  MsgReset();
  Row_no = Col_no = 0;
  Break_flag = BREAK_RUN;
  Proc_pos = -1;
  text_flag = flag;
  clip_data = text != NULL ? wcsdup(text) : NULL;
  Clip_alloc = text != NULL;
}

TEST(CalcAcc, CancelOnEntryTouchesNothing)
{
  struct { const char *id; int flag; } cases[] = {
    {"cancel-plain", TEXT_PLAIN},
    {"cancel-calc", TEXT_CALC},   /* no connection is tried: no 19 s wait */
  };
  for (auto &c : cases) {
    Fresh(c.flag, L"a\tb\n");
    Break_flag = BREAK_ASKED;
    EXPECT_EQ(CalcAcc(), RC_CANCEL) << c.id;
    EXPECT_EQ(Break_flag, BREAK_CLOSE) << c.id;
    EXPECT_EQ(Proc_pos, POS_START) << c.id;
    ASSERT_EQ(MsgCount, 1) << c.id;
    EXPECT_EQ(MsgLog[0], MSG_CANCELLED) << c.id;
    EXPECT_EQ(Area_pos, 0) << c.id;           /* no table was made */
    EXPECT_EQ(Clip_alloc, 1) << c.id;         /* and nothing freed */
  }
  FreeArea();
}

TEST(CalcAcc, PlainTextIsSplitWithoutOffice)
{
  struct { const char *id; int flag; const wchar_t *text; int rows, cols; } cases[] = {
    {"plain-2x2", TEXT_PLAIN, L"a\tb\nc\td\n", 2, 2},
    {"utf8-japanese", TEXT_UTF8, L"日本\t語\n", 1, 2},
    {"utf8-no-text", TEXT_UTF8, NULL, -1, -1},   /* nothing to split: no crash */
  };
  for (auto &c : cases) {
    Fresh(c.flag, c.text);
    EXPECT_EQ(CalcAcc(), RC_OK) << c.id;
    EXPECT_EQ(Proc_pos, POS_START) << c.id;
    EXPECT_EQ(ProgressLast, 90) << c.id;
    EXPECT_EQ(MsgCount, 0) << c.id;
    if (c.rows >= 0) {
      EXPECT_EQ(Row_no, c.rows) << c.id;
      EXPECT_EQ(Col_no, c.cols) << c.id;
      ASSERT_NE(hyo, nullptr) << c.id;
      EXPECT_EQ(wcscmp(hyo[0].cell_str.str, c.flag == TEXT_UTF8 ? L"日本" : L"a"), 0) << c.id;
    }
  }
  FreeArea();
}

TEST(CalcEnd, NoDocumentOnlyRepaints)
{
  MsgReset();
  EXPECT_EQ(CalcEnd(), RC_OK);
  EXPECT_EQ(CalcEnd(), RC_OK);
  EXPECT_EQ(RefreshCount, 2);
  EXPECT_EQ(MsgCount, 0);
}

/* The table's shown flags from the copy's: line by line when the paste
** holds every line with content (or more, from A1), every pasted line
** shown when a filter left out exactly the hidden ones (empty lines
** after the content included), none when no cell of the copy is
** visible, and "cannot tell" when a filter and lines hidden by hand are
** mixed. */
TEST(LinesMap, TableFlagsFromTheCopy)
{
  static const struct {
    const char *id, *src; long content; int pasted, at; const char *want;
  } cases[] = {
    {"every-line-pasted", "1011",     4, 4,  0, "1011"},
    {"empty-lines-after", "10110",    3, 5,  0, "10110"},
    {"whole-columns",     "10110111", 8, 8,  2, "1101"},
    {"whole-sheet",       "101",      3, 10, 1, "0111"},
    {"filtered",          "101101",   6, 4,  0, "1111"},
    {"filtered-tail",     "1011000",  4, 3,  0, "111"},
    {"filter-and-hand",   "100101",   6, 4,  0, NULL},
    {"none-filtered",     "0000000",  7, 4,  0, "0000"},
    {"none-shown",        "000",      3, 3,  0, "000"},
  };
  for (const auto &c : cases) {
    unsigned char src[16], dst[16];
    long len = (long)strlen(c.src);
    int n = c.want != NULL ? (int)strlen(c.want) : 4;
    for (long i = 0; i < len; i++)
      src[i] = c.src[i] == '1';
    memset(dst, 9, sizeof dst);
    ASSERT_EQ(LinesMap(src, len, c.content, c.pasted, c.at, dst, n), c.want != NULL) << c.id;
    if (c.want == NULL)
      continue;
    std::string got;
    for (int i = 0; i < n; i++)
      got += (char)('0' + dst[i]);
    EXPECT_EQ(got, c.want) << c.id;
  }
}
