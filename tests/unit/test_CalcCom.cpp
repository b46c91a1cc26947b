/*
** Cell table and conversion state, and the splitting of plain text.
*/
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "CalcCom.h"
#include "MsgDisp.h"
#include "Result.h"
#include "MsgRecord.h"

TEST(CalcCom, AllocInitialisesRecords)
{
  Row_no = 3;
  Col_no = 3;
  ASSERT_EQ(AllocArea(), RC_OK);
  EXPECT_EQ(Area_pos, 3);
  for (int i = 0; i < 9; i++) {
    EXPECT_EQ(hyo[i].cell_str.size, -1);
    EXPECT_EQ(hyo[i].posh, 0);
    EXPECT_EQ(hyo[i].mrg_pos, 0);
    EXPECT_EQ(hyo[i].mrg_origin, 0);
  }
  /* row 2, column 1 of three columns is record 7 */
  EXPECT_EQ(&hyo[Col_no * 2 + 1] - hyo, 7);
  FreeArea();
  EXPECT_EQ(Area_pos, 0);
}

TEST(CalcCom, FreeAreaIdempotent)
{
  FreeArea();   /* before any table */
  Row_no = 0;
  Col_no = 4;
  ASSERT_EQ(AllocArea(), RC_OK);
  ASSERT_EQ(CharLenNewAlloc(&out_wk_data, 10), RC_OK);
  Out_wk_alloc = 1;
  FreeArea();
  FreeArea();
  EXPECT_EQ(Area_pos, 0);
  EXPECT_EQ(Out_wk_alloc, 0);
}

TEST(CalcCom, AllocRejectsImpossibleCounts)
{
  static const struct { const char *id; int rows, cols; } cases[] = {
    {"alloc-negative", -1, 5}, {"alloc-overflow", 100000, 100000},
  };
  for (const auto &c : cases) {
    MsgReset();
    Row_no = c.rows;
    Col_no = c.cols;
    EXPECT_EQ(AllocArea(), RC_NOMEM) << c.id;
    ASSERT_EQ(MsgCount, 1) << c.id;
    EXPECT_EQ(MsgLog[0], MSG_NOMEM) << c.id;
    EXPECT_EQ(Area_pos, 0) << c.id;
  }
}

/* The text of every cell, row by row; "(none)" for a cell never reached. */
static std::vector<std::wstring> Cells(void)
{
  std::vector<std::wstring> v;
  for (int i = 0; i < Row_no * Col_no; i++)
    v.push_back(hyo[i].cell_str.size > 0 ? hyo[i].cell_str.str : L"(none)");
  return v;
}

TEST(CalcCom, DataDivisionCases)
{
  typedef std::vector<std::wstring> V;
  static const struct {
    const char *id; const wchar_t *text; int rows, cols; V cells;
  } cases[] = {
    {"split-empty", L"", 1, 1, {L""}},
    {"split-short-row", L"a\tb\nc", 2, 2, {L"a", L"b", L"c", L"(none)"}},
    {"split-trailing-lf", L"a\tb\n", 1, 2, {L"a", L"b"}},
    {"split-empty-line", L"a\n\n", 2, 1, {L"a", L""}},
    {"split-crlf", L"a\r\nb\r\n", 2, 1, {L"a", L"b"}},
    {"split-lone-cr-end", L"a\r", 1, 1, {L"a\r"}},
    {"split-lone-cr-inside", L"a\rb\tc", 1, 2, {L"a\rb", L"c"}},
    {"split-leading-tab", L"\tb", 1, 2, {L"", L"b"}},
    {"split-trailing-tab", L"a\t", 1, 2, {L"a", L""}},
    {"split-quotes-plain", L"\"x\ny\"", 2, 1, {L"\"x", L"y\""}},
    {"split-only-cr-lf", L"\r\n", 1, 1, {L""}},
    {"split-japanese", L"日本\t語\n表", 2, 2, {L"日本", L"語", L"表", L"(none)"}},
  };
  for (const auto &c : cases) {
    MsgReset();
    ASSERT_EQ(DataDivision(c.text), RC_OK) << c.id;
    EXPECT_EQ(Row_no, c.rows) << c.id;
    EXPECT_EQ(Col_no, c.cols) << c.id;
    EXPECT_EQ(Cells(), c.cells) << c.id;
    for (int i = 0; i < Row_no * Col_no; i++) {
      EXPECT_EQ(hyo[i].font_size, 10) << c.id;
      EXPECT_EQ(hyo[i].back_color, 0xFFFFFF) << c.id;
      EXPECT_EQ(hyo[i].line_width[SIDE_TOP], 0) << c.id;
    }
    FreeArea();
  }
}

/* Each cell's buffer fits its own field, not the whole text. */
TEST(CalcCom, DataDivisionCellRoom)
{
  std::wstring text;
  for (int i = 0; i < 2000; i++)
    text += L"abcdefgh\t";
  text += L"z";
  ASSERT_EQ(DataDivision(text.c_str()), RC_OK);
  ASSERT_EQ(Col_no, 2001);
  long long room = 0;
  for (int i = 0; i < Col_no; i++)
    room += hyo[i].cell_str.size;
  EXPECT_LE(room, 2001LL * 100);
  EXPECT_STREQ(hyo[2000].cell_str.str, L"z");
  FreeArea();
}

/* Numbers as a spreadsheet reads them, and texts that only look alike. */
TEST(CalcCom, NumberText)
{
  static const struct { const char *id; const wchar_t *text; int number; } cases[] = {
    {"int",              L"1200",        1}, {"signed",          L"-350",        1},
    {"plus",             L"+7",          1}, {"grouped",         L"1,200",       1},
    {"grouped-long",     L"12,345,678",  1}, {"decimal",         L"3.25",        1},
    {"grouped-decimal",  L"1,234.5",     1}, {"leading-point",   L".5",          1},
    {"trailing-point",   L"5.",          1}, {"exponent",        L"1e5",         1},
    {"exponent-signed",  L"-2.5E-3",     1}, {"percent",         L"12.5%",       1},
    {"zero-padded",      L"007",         1},
    {"empty",            L"",            0}, {"sign-only",       L"-",           0},
    {"point-only",       L".",           0}, {"percent-only",    L"%",           0},
    {"group-short",      L"1,23",        0}, {"group-long",      L"1,2345",      0},
    {"group-first-long", L"1234,567",    0}, {"group-trailing",  L"12,",         0},
    {"group-leading",    L",123",        0}, {"group-in-decimal", L"1.234,5",    0},
    {"exponent-bare",    L"1e",          0}, {"exponent-sign",   L"1e+",         0},
    {"space",            L" 12",         0}, {"space-inside",    L"1 200",       0},
    {"currency",         L"¥1,200",      0}, {"date",            L"2024/04/01",  0},
    {"two-points",       L"1.2.3",       0}, {"percent-twice",   L"5%%",         0},
    {"word",             L"TRUE",        0}, {"hex",             L"0x1F",        0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(NumberText(c.text, wcslen(c.text)), c.number) << c.id;
}

/* With shown_text on, a plain-text field that reads as a number gets
** num_flag 1 and keeps its text; with it off no field does.  Cells a
** short line does not reach stay without text and flag. */
TEST(CalcCom, DataDivisionNumberFlags)
{
  static const wchar_t text[] = L"品名\t1,200\r\n-3.5\t12%\n'7\t\t007";
  static const wchar_t *const texts[9] = {L"品名", L"1,200", nullptr, L"-3.5", L"12%",
                                          nullptr, L"'7", L"", L"007"};
  static const struct { const char *id; const wchar_t *shown; int flags[9]; } cases[] = {
    {"shown-on",       L"ON", {0, 1, 0, 1, 1, 0, 0, 0, 1}},
    {"shown-off",      L"",   {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"shown-on-lower", L"on", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto &c : cases) {
    wcscpy(In_shown_text, c.shown);
    ASSERT_EQ(DataDivision(text), RC_OK) << c.id;
    ASSERT_EQ(Row_no * Col_no, 9) << c.id;
    for (int i = 0; i < 9; i++) {
      EXPECT_EQ(hyo[i].num_flag, c.flags[i]) << c.id << " cell " << i;
      if (texts[i] == nullptr)
        EXPECT_EQ(hyo[i].cell_str.size, -1) << c.id << " cell " << i;
      else
        EXPECT_STREQ(hyo[i].cell_str.str, texts[i]) << c.id << " cell " << i;
    }
    FreeArea();
  }
  In_shown_text[0] = L'\0';
}

/* A rows x cols table of one-letter texts "a", "b", ... row by row, with
** the merged area r0..r1 x c0..c1 (none when r0 < 0) marked as the
** capture marks it. */
static void HideTable(int rows, int cols, int r0, int r1, int c0, int c1)
{
  Row_no = rows;
  Col_no = cols;
  ASSERT_EQ(AllocArea(), RC_OK);
  for (int i = 0; i < rows * cols; i++) {
    ASSERT_EQ(CharLenNewAlloc(&hyo[i].cell_str, 2), RC_OK);
    hyo[i].cell_str.str[0] = (wchar_t)(L'a' + i);
    hyo[i].cell_str.str[1] = L'\0';
  }
  if (r0 < 0)
    return;
  CELL_DATA *a = &hyo[cols * r0 + c0];
  a->mrg_area[MA_COL0] = c0;
  a->mrg_area[MA_COL1] = c1;
  a->mrg_area[MA_ROW0] = r0;
  a->mrg_area[MA_ROW1] = r1;
  AreaMark(hyo, cols, r0, c0);
}

/* The table as "text+code" per cell, rows split by "/", and each
** anchor's area as [c0-c1,r0-r1] after its cell. */
static std::string HideDump(void)
{
  std::string s;

  for (int r = 0; r < Row_no; r++) {
    if (r > 0)
      s += "/";
    for (int c = 0; c < Col_no; c++) {
      CELL_DATA *x = &hyo[Col_no * r + c];
      s += (char)x->cell_str.str[0];
      s += (char)('0' + x->mrg_pos);
      if (x->mrg_pos == 1)
        s += "[" + std::to_string(x->mrg_area[MA_COL0]) + "-" + std::to_string(x->mrg_area[MA_COL1])
           + "," + std::to_string(x->mrg_area[MA_ROW0]) + "-" + std::to_string(x->mrg_area[MA_ROW1]) + "]";
      if (x->mrg_pos != 0 && x->mrg_origin >= Row_no * Col_no)
        s += "!";
    }
  }
  return s;
}

/* Hidden rows and columns leave the table; a merged area (B2:C3 of a
** 4 x 4 table, text "f") shrinks by them, its anchor's record moving to
** its first shown cell; an area wholly hidden goes; every row or every
** column hidden leaves nothing (and no text behind: the sanitizer run
** checks for leaks). */
TEST(CalcCom, TableHideRowsAndColumns)
{
  static const struct { const char *id; const char *rows, *cols; const char *want; } cases[] = {
    {"none-hidden",   "1111", "1111", "a0b0c0d0/e0f1[1-2,1-2]g3h0/i0j7k9l0/m0n0o0p0"},
    {"outside",       "0111", "1110", "e0f1[1-2,0-1]g3/i0j7k9/m0n0o0"},
    {"anchor-row",    "1011", "1111", "a0b0c0d0/i0f1[1-2,1-1]k3l0/m0n0o0p0"},
    {"anchor-col",    "1111", "1011", "a0c0d0/e0f1[1-1,1-2]h0/i0k7l0/m0o0p0"},
    {"anchor-cell",   "1011", "1011", "a0c0d0/i0f0l0/m0o0p0"},
    {"inside-row",    "1101", "1111", "a0b0c0d0/e0f1[1-2,1-1]g3h0/m0n0o0p0"},
    {"wholly-hidden", "1001", "1111", "a0b0c0d0/m0n0o0p0"},
    {"every-row",     "0000", "1111", ""},
    {"every-column",  "1111", "0000", ""},
  };
  for (const auto &c : cases) {
    unsigned char rs[4], cs[4];
    int rows = 4, cols = 4;
    for (int i = 0; i < 4; i++) {
      rs[i] = c.rows[i] == '1';
      cs[i] = c.cols[i] == '1';
    }
    HideTable(4, 4, 1, 2, 1, 2);
    ASSERT_EQ(TableHide(hyo, &rows, &cols, rs, cs), RC_OK) << c.id;
    Row_no = rows;
    Col_no = cols;
    EXPECT_EQ(HideDump(), c.want) << c.id;
    FreeArea();
  }
}

/* Which URLs may be links: the four schemes in any case, relative ones;
** a scheme read as a browser reads it (leading blanks and controls
** skipped, tabs and line ends dropped). */
TEST(CalcCom, LinkAllowed)
{
  static const struct { const char *id; const wchar_t *url; int ok; } cases[] = {
    {"http", L"http://a/", 1},          {"https-upper", L"HTTPS://a/", 1},
    {"ftp", L"ftp://f/x", 1},           {"mailto", L"mailto:m@x", 1},
    {"relative", L"dir/page.html", 1},  {"fragment", L"#part", 1},
    {"query", L"?q=a:b", 1},            {"net-path", L"//host/x", 1},
    {"empty", L"", 1},                  {"colon-after-slash", L"a/b:c", 1},
    {"javascript", L"javascript:x", 0}, {"lead-blank", L" \x01javascript:x", 0},
    {"tab-inside", L"jav\tascript:x", 0}, {"line-inside", L"java\nscript:x", 0},
    {"data", L"data:text/html,x", 0},   {"vbscript", L"VBScript:x", 0},
    {"file", L"file:///etc", 0},        {"drive", L"c:\\x", 0},
    {"long-scheme", L"httpxxxxxxxxxxxxxxxxxxxx:x", 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(LinkAllowed(c.url), c.ok) << c.id;
}
