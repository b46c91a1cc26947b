/*
** HTML writer: the Param settings, the escaping of cell texts, the colour
** text and the table writer in style mode and attribute mode.
*/
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "MakeHtml.h"
#include "CalcCom.h"
#include "FileIo.h"
#include "MsgDisp.h"
#include "MsgRecord.h"
#include "RGBChar.h"
#include "Result.h"

/* ------------------------------------------------------------------ */
/* Helpers                                                            */
/* ------------------------------------------------------------------ */

/* Defaults of a run without settings file: style mode, every switch off. */
static void SettingsClear(void)
{
  // Every entry of html_keys is reset from its own default, so each case starts as a run without a
  // settings file does. The targets are globals, so a setting left by an earlier case would
  // otherwise carry into the next one.
  for (const HTML_KEY &k : html_keys)
    wcscpy(k.target, k.def);
}

/* Set settings from "key=value;key=value" (value may be empty). */
static void SettingsSet(const std::wstring &list)
{
  // Walks the list item by item, with pos at the start of each item. For example, "a=ON;b=" sets a
  // to "ON" and b to the empty string, and an empty list sets nothing at all.
  size_t pos = 0;
  while (pos < list.size()) {
    // With no ';' left, the last item runs to the end of the list.
    size_t end = list.find(L';', pos);
    if (end == std::wstring::npos)
      end = list.size();
    std::wstring item = list.substr(pos, end - pos);
    size_t eq = item.find(L'=');
    // The key is the text before the first '=' and the value is everything after it. A value can
    // therefore hold further '=' signs but never a ';'.
    std::wstring key = item.substr(0, eq), value = item.substr(eq + 1);
    bool known = false;
    // The search goes through every entry rather than stopping at the first match.
    // EachKeyItsGlobal checks that no two entries share a name, so one item sets one global.
    for (const HTML_KEY &k : html_keys)
      if (key == k.name) {
        // The value is copied into the key's target buffer, which has the room checked in
        // EachKeyItsGlobal. The values in the case tables are short.
        wcscpy(k.target, value.c_str());
        known = true;
      }
    // A misspelt key in a case table fails the test instead of quietly leaving the default in
    // place.
    EXPECT_TRUE(known) << "unknown setting in test table";
    // end + 1 steps past the ';'. When end is the list size the loop stops, so a trailing ';' adds
    // no empty item.
    pos = end + 1;
  }
}

/* A fresh table: white background, black text of 10pt, thin black top
** border, no text. */
static void TableNew(int rows, int cols)
{
  // The previous table is released first, so a case loop can call TableNew again and again. Row_no
  // and Col_no must be set before AllocArea, which sizes hyo from them.
  FreeArea();
  Row_no = rows;
  Col_no = cols;
  ASSERT_EQ(AllocArea(), RC_OK);
  // hyo holds rows * cols records in row-major order, and every one gets the same plain look
  // described above.
  for (int i = 0; i < rows * cols; i++) {
    CELL_DATA *c = &hyo[i];
    c->back_color = 0xFFFFFF;
    c->font_color = 0;
    c->font_size = 10;
    // The four sides are indexed 0 to 3 in the order left, right, top, bottom, as SidesSet uses
    // them. Width kind 1 is the thin line that comes out as "1px".
    for (int s = 0; s < 4; s++) {
      c->line_width[s] = 1;
      c->line_color[s] = 0;
    }
  }
}

static CELL_DATA *Cell(int row, int col)
{
  // Row-major index: in a table of three columns, cell (1, 2) is hyo[3 * 1 + 2] = hyo[5].
  return &hyo[Col_no * row + col];
}

static void TextSet(CELL_DATA *c, const std::wstring &text)
{
  // A record that already has a text buffer is freed first, so setting a text twice does not leak.
  // Size 0 marks a record without a buffer.
  if (c->cell_str.size > 0)
    CharLenFree(&c->cell_str);
  // Room is requested for the text's length, and the copy below also writes the terminating null.
  ASSERT_EQ(CharLenNewAlloc(&c->cell_str, (int)text.size()), RC_OK);
  wcscpy(c->cell_str.str, text.c_str());
}

/* Mark the area of columns c0..c1, rows r0..r1 as merged. */
static void MergeSet(int c0, int c1, int r0, int r1)
{
  // mrg_pos numbers the cells of an area on a 3 by 3 grid: 1 to 3 for the top row, 4 to 6 for the
  // middle rows and 7 to 9 for the bottom row, each split into left, middle and right.
  for (int r = r0; r <= r1; r++)
    for (int c = c0; c <= c1; c++) {
      // c == c0 is tested first, so a one-column area uses only the left column of the grid. For
      // C1:C3, C3 gets 1 + 0 + 6 = 7, which the check in MergedAreas expects.
      int colpart = c == c0 ? 0 : c == c1 ? 2 : 1;
      // Likewise r == r0 wins, so a one-row area uses only the top row of the grid. For A1:B1, B1
      // gets 1 + 2 + 0 = 3.
      int rowpart = r == r0 ? 0 : r == r1 ? 6 : 3;
      Cell(r, c)->mrg_pos = 1 + colpart + rowpart;
      // Every cell of the area, the anchor included, records the hyo index of the anchor.
      Cell(r, c)->mrg_origin = Col_no * r0 + c0;
    }
  // Only the anchor carries the bounds of the area, read from mrg_area by column and row index.
  CELL_DATA *a = Cell(r0, c0);
  a->mrg_area[MA_COL0] = c0;
  a->mrg_area[MA_COL1] = c1;
  a->mrg_area[MA_ROW0] = r0;
  a->mrg_area[MA_ROW1] = r1;
}

// MakeData writes the HTML for hyo under the current settings into out_data and sets Out_alloc to
// 1 when it holds a result. Any other state yields an empty string, which then fails the
// comparison rather than being read through a null pointer.
static std::wstring Convert(void)
{
  EXPECT_EQ(MakeData(), RC_OK);
  return out_data.str != NULL && Out_alloc == 1 ? std::wstring(out_data.str)
                                                : std::wstring();
}

/* The n-th line (from 0) of text, without its line end. */
static std::wstring Line(const std::wstring &text, int n)
{
  // Skips n line ends, so Line(text, 0) is the first line. With fewer lines than asked for it
  // returns a marker that no expectation can equal.
  size_t pos = 0;
  for (int i = 0; i < n; i++) {
    pos = text.find(L'\n', pos);
    if (pos == std::wstring::npos)
      return L"<no such line>";
    pos++;
  }
  // On the last line find gives npos. substr then clamps the count and takes the rest of the text.
  return text.substr(pos, text.find(L'\n', pos) - pos);
}

/* The style sheet between "<!--\n" and "-->". */
static std::wstring Sheet(const std::wstring &text)
{
  // a + 5 skips the five characters of "<!--\n". The result runs up to the first "-->", so it
  // keeps the line end of the last rule.
  size_t a = text.find(L"<!--\n"), b = text.find(L"-->");
  if (a == std::wstring::npos || b == std::wstring::npos)
    return L"<no sheet>";
  return text.substr(a + 5, b - a - 5);
}

class MakeHtml : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Every MakeHtml test starts from the default settings and an empty message count, which the
    // MsgCount checks rely on.
    SettingsClear();
    MsgReset();
  }
  void TearDown() override
  {
    // The table and any output are freed here. Out_alloc is cleared so that a later Convert does
    // not take an old buffer for a new result.
    FreeArea();
    if (Out_alloc == 1)
      CharLenFree(&out_data);
    Out_alloc = 0;
  }
};

/* ------------------------------------------------------------------ */
/* Worked example and the bare output                                 */
/* ------------------------------------------------------------------ */

/* Two rows, three columns; A1:B2 merged, the lower row of the area
** without top border; C2 underlined. */
static void ExampleTable(void)
{
  // The merge covers columns 0 to 1 and rows 0 to 1, so only the anchor A1 of the area is written,
  // with COLSPAN=2 and ROWSPAN=2.
  TableNew(2, 3);
  MergeSet(0, 1, 0, 1);
  TextSet(Cell(0, 0), L"Total");
  // posh 2 comes out as ALIGN="CENTER" once cell_posh_yn is on.
  Cell(0, 0)->posh = 2;
  // The two lower cells of the area lose their top line. In style mode their set has no width of
  // its own and becomes tabvueC1, whose border takes the white background colour. The sheet lists
  // that class although both cells are covered and no written cell uses it.
  Cell(1, 0)->line_width[SIDE_TOP] = 0;
  Cell(1, 1)->line_width[SIDE_TOP] = 0;
  // The '<' comes out as "&lt;" in both modes.
  TextSet(Cell(0, 2), L"x<y");
  TextSet(Cell(1, 2), L"a b");
  // In attribute mode the underline is a U tag. In style mode it is the font class tabvueF0 on a P
  // around the text.
  Cell(1, 2)->font_underline = 1;
}

TEST_F(MakeHtml, WorkedExampleBothModes)
{
  // Version "4" selects attribute mode and "5" style mode. The attribute output ends right after
  // "</TABLE>" with no line end, while the style output adds the sheet after two empty lines.
  static const struct { const char *id; const wchar_t *version, *expected; } cases[] = {
    {"example-attribute", L"4",
     L"<TABLE BORDER CELLSPACING=1 BORDERCOLOR=#000000>\n"
     L"<TR>\n"
     L"<TD COLSPAN=2 ROWSPAN=2 NOWRAP BGCOLOR=#ffffff><P ALIGN=\"CENTER\">Total</P></TD>\n"
     L"<TD NOWRAP BGCOLOR=#ffffff>x&lt;y</TD>\n"
     L"</TR>\n"
     L"<TR>\n"
     L"<TD NOWRAP BGCOLOR=#ffffff><U>a&nbsp;b</U></TD>\n"
     L"</TR>\n"
     L"</TABLE>"},
    {"example-style", L"5",
     L"<TABLE CLASS=\"tabvueT\">\n"
     L"<TR>\n"
     L"<TD COLSPAN=2 ROWSPAN=2 NOWRAP class=\"tabvueC0\"><P ALIGN=\"CENTER\">Total</P></TD>\n"
     L"<TD NOWRAP class=\"tabvueC0\">x&lt;y</TD>\n"
     L"</TR>\n"
     L"<TR>\n"
     L"<TD NOWRAP class=\"tabvueC0\"><P class=\"tabvueF0\">a&nbsp;b</P></TD>\n"
     L"</TR>\n"
     L"</TABLE>\n"
     L"\n"
     L"\n"
     L"<style type=\"text/css\">\n"
     L"<!--\n"
     L"table.tabvueT, td.tabvueT, th.tabvueT { border: 1px #000000 solid}\n"
     L"p.tabvueF0 {text-decoration: underline}\n"
     L"td.tabvueC0 {background-color:#ffffff; border: 1px #000000 solid}\n"
     L"td.tabvueC1 {background-color:#ffffff; border: 1px #ffffff solid}\n"
     L"-->\n"
     L"</style>\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    // The table is rebuilt for each case because the writer writes into the records, for example
    // mrgh and mrgv.
    ExampleTable();
    SettingsSet(L"line_width_yn=ON;line_color_yn=ON;back_color_yn=ON;"
                L"font_underline_yn=ON;cell_posh_yn=ON");
    // In_html_version is the target of htmlversion. Writing it after SettingsSet selects the mode
    // for this case.
    wcscpy(In_html_version, c.version);
    EXPECT_EQ(Convert(), c.expected);
    EXPECT_EQ(Out_alloc, 1);
    // Out_wk_alloc shows that the scratch string used while writing was allocated as well.
    EXPECT_EQ(Out_wk_alloc, 1);
    // The writer stores the span of the area on its anchor: two columns (mrgh) and two rows
    // (mrgv). A covered cell keeps 0.
    EXPECT_EQ(Cell(0, 0)->mrgh, 2);
    EXPECT_EQ(Cell(0, 0)->mrgv, 2);
    EXPECT_EQ(Cell(0, 1)->mrgh, 0);
    EXPECT_EQ(MsgCount, 0);
  }
}

TEST_F(MakeHtml, NoSettingsBareStyleMode)
{
  // With every switch off, style mode writes no class on the table or on the cells. Bold,
  // underline and background are ignored, but the sheet still gets an empty td.tabvueC0 rule.
  TableNew(2, 2);
  TextSet(Cell(0, 0), L"a b");
  TextSet(Cell(0, 1), L"<&>");
  // A record with size 0 has no buffer, and its cell is written empty.
  Cell(1, 0)->cell_str.size = 0;   /* a text record without buffer */
  Cell(1, 1)->font_bold = 1;
  Cell(1, 1)->font_underline = 1;
  Cell(1, 1)->back_color = 0xFF0000;
  EXPECT_EQ(Convert(),
            L"<TABLE>\n"
            L"<TR>\n"
            L"<TD NOWRAP>a&nbsp;b</TD>\n"
            L"<TD NOWRAP>&lt;&amp;&gt;</TD>\n"
            L"</TR>\n"
            L"<TR>\n"
            L"<TD NOWRAP></TD>\n"
            L"<TD NOWRAP></TD>\n"
            L"</TR>\n"
            L"</TABLE>\n"
            L"\n\n<style type=\"text/css\">\n<!--\n"
            L"td.tabvueC0 {}\n"
            L"-->\n</style>\n");
  // font_attr_maxno is the highest font class number, so -1 means none was made. cell_attr_maxno 0
  // means exactly one cell class.
  EXPECT_EQ(font_attr_maxno, -1);
  EXPECT_EQ(cell_attr_maxno, 0);
}

/* ------------------------------------------------------------------ */
/* Table start, table rule and mode selection                         */
/* ------------------------------------------------------------------ */

TEST_F(MakeHtml, TableStartAndRule)
{
  static const struct {
    const char *id;
    const wchar_t *settings;
    // The width kind of the first record's top side supplies the table-wide width: CELLSPACING in
    // attribute mode and the px value in style mode. Kind 0 gives CELLSPACING=0 and kind 2 gives
    // CELLSPACING=2.
    int first_kind;             /* top border kind of the first record */
    const wchar_t *start;       /* first line of the output */
    // A null rule marks attribute mode, which writes no style sheet.
    const wchar_t *rule;        /* first line of the style sheet, or null */
  } cases[] = {
    {"attr-bare", L"htmlversion=4", 1, L"<TABLE BORDER>", nullptr},
    {"attr-width-kind0", L"htmlversion=4;line_width_yn=ON", 0,
     L"<TABLE BORDER CELLSPACING=0>", nullptr},
    {"attr-width-kind2", L"htmlversion=4;line_width_yn=ON", 2,
     L"<TABLE BORDER CELLSPACING=2>", nullptr},
    {"attr-color", L"htmlversion=4;line_color_yn=ON", 1,
     L"<TABLE BORDER BORDERCOLOR=#0000ff>", nullptr},
    {"attr-outline-ignored", L"htmlversion=4;line_color_yn=ON;table_outline=red", 1,
     L"<TABLE BORDER BORDERCOLOR=#0000ff>", nullptr},
    {"attr-center", L"htmlversion=4;table_posh=CENTER", 1,
     L"<CENTER><TABLE BORDER>", nullptr},
    {"style-center", L"table_posh=CENTER", 1, L"<CENTER><TABLE>",
     L"td.tabvueC0 {}"},
    {"style-width", L"line_width_yn=ON", 2, L"<TABLE CLASS=\"tabvueT\">",
     L"table.tabvueT, td.tabvueT, th.tabvueT { border: 2px solid}"},
    {"style-color", L"line_color_yn=ON", 1, L"<TABLE CLASS=\"tabvueT\">",
     L"table.tabvueT, td.tabvueT, th.tabvueT { border: #0000ff solid}"},
    {"style-outline", L"line_width_yn=ON;line_color_yn=ON;table_outline=red", 1,
     L"<TABLE CLASS=\"tabvueT\">",
     L"table.tabvueT, td.tabvueT, th.tabvueT { border: 1px red solid}"},
    {"style-outline-color-off", L"line_width_yn=ON;table_outline=red", 1,
     L"<TABLE CLASS=\"tabvueT\">",
     L"table.tabvueT, td.tabvueT, th.tabvueT { border: 1px solid}"},
    {"style-outline-alone", L"table_outline=red", 1, L"<TABLE>",
     L"td.tabvueC0 {}"},
    {"version-empty", L"htmlversion=", 1, L"<TABLE BORDER>", nullptr},
    {"version-4.01", L"htmlversion=4.01", 1, L"<TABLE BORDER>", nullptr},
    {"version-5.0", L"htmlversion=5.0", 1, L"<TABLE>", L"td.tabvueC0 {}"},
    {"version-50", L"htmlversion=50", 1, L"<TABLE>", L"td.tabvueC0 {}"},
    {"version-space5", L"htmlversion= 5", 1, L"<TABLE BORDER>", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    SettingsClear();
    SettingsSet(c.settings);
    TableNew(1, 1);
    TextSet(Cell(0, 0), L"v");
    Cell(0, 0)->line_width[SIDE_TOP] = c.first_kind;
    // Blue is the top colour of the first record. It appears as BORDERCOLOR or in the table rule
    // whenever line_color_yn is on and table_outline does not replace it.
    Cell(0, 0)->line_color[SIDE_TOP] = 0x0000FF;
    std::wstring out = Convert();
    EXPECT_EQ(Line(out, 0), c.start);
    EXPECT_EQ(out.find(L"</CENTER>"), std::wstring::npos);
    if (c.rule == nullptr) {
      EXPECT_EQ(out.find(L"<style"), std::wstring::npos);
      // "\n</TABLE>" is nine characters: the attribute output ends with the table itself, with
      // nothing after it.
      EXPECT_EQ(out.substr(out.size() - 9), L"\n</TABLE>") << "ends without line end";
    } else {
      // In style mode the first sheet line is the table rule. Without one, the td.tabvueC0 rule
      // comes first.
      EXPECT_EQ(Line(Sheet(out), 0), c.rule);
    }
  }
}

/* Cell class rules: background and border per set, the width always
** that of the first record. */
TEST_F(MakeHtml, CellClassRules)
{
  // Every cell rule uses the width of the first record (2px), even for cell 1 with width 1 and
  // cell 3 with width 0. Cell 3 has no top width, so its border colour is its white background
  // rather than 0x123456.
  static const struct { const char *id; const wchar_t *settings, *sheet; } cases[] = {
    {"back-only", L"back_color_yn=ON",
     L"td.tabvueC0 {background-color:#ff0000}\n"
     L"td.tabvueC1 {background-color:#ffffff}\n"
     L"td.tabvueC2 {background-color:#ffffff}\n"},
    {"back-width-color", L"back_color_yn=ON;line_width_yn=ON;line_color_yn=ON",
     L"table.tabvueT, td.tabvueT, th.tabvueT { border: 2px #00ff00 solid}\n"
     L"td.tabvueC0 {background-color:#ff0000; border: 2px #00ff00 solid}\n"
     L"td.tabvueC1 {background-color:#ffffff; border: 2px #0000ff solid}\n"
     L"td.tabvueC2 {background-color:#ffffff; border: 2px #ffffff solid}\n"},
    {"width-no-back", L"line_width_yn=ON",
     L"table.tabvueT, td.tabvueT, th.tabvueT { border: 2px solid}\n"
     L"td.tabvueC0 { border: 2px solid}\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    SettingsClear();
    SettingsSet(c.settings);
    /* red/green, white/blue, red/green again, white without top border */
    TableNew(1, 4);
    // Cells 0 and 2 have the same background and top colour, so in the first two cases they share
    // class 0.
    Cell(0, 0)->back_color = 0xFF0000;
    Cell(0, 0)->line_width[SIDE_TOP] = 2;
    Cell(0, 0)->line_color[SIDE_TOP] = 0x00FF00;
    Cell(0, 1)->line_color[SIDE_TOP] = 0x0000FF;
    Cell(0, 2)->back_color = 0xFF0000;
    Cell(0, 2)->line_color[SIDE_TOP] = 0x00FF00;
    Cell(0, 3)->line_width[SIDE_TOP] = 0;
    Cell(0, 3)->line_color[SIDE_TOP] = 0x123456;
    std::wstring out = Convert();
    EXPECT_EQ(Sheet(out), c.sheet);
  }
  /* the written cells carry their classes */
  SettingsClear();
  // The table of the last case is reused here with back_color_yn and line_color_yn on. Cell 2
  // repeats cell 0's set and gets class 0 again, while the borderless cell 3 becomes class 2.
  SettingsSet(L"back_color_yn=ON;line_color_yn=ON");
  std::wstring out = Convert();
  EXPECT_EQ(Line(out, 2), L"<TD NOWRAP class=\"tabvueC0\"></TD>");
  EXPECT_EQ(Line(out, 3), L"<TD NOWRAP class=\"tabvueC1\"></TD>");
  EXPECT_EQ(Line(out, 4), L"<TD NOWRAP class=\"tabvueC0\"></TD>");
  EXPECT_EQ(Line(out, 5), L"<TD NOWRAP class=\"tabvueC2\"></TD>");
}

/* Many distinct cell sets, each met again later: classes are numbered in
** the order of first appearance, and a repeated set finds its class. */
TEST_F(MakeHtml, ManyCellClassesNumberedByFirstUse)
{
  // Cell i is given set k = i % distinct, so cell k is the first to carry set k. Class numbers
  // should therefore equal k. In "many", cells 997 to 2999 repeat earlier sets and must find the
  // existing class among hundreds.
  static const struct { const char *id; int cells, distinct; } cases[] = {
    {"few", 40, 3}, {"many", 3000, 997}, {"all-distinct", 2500, 2500},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    SettingsClear();
    SettingsSet(L"back_color_yn=ON");
    TableNew(1, c.cells);
    for (int i = 0; i < c.cells; i++) {
      // Background and top colour both come from k. The top colour alternates between 0 and 1 with
      // the parity of k.
      Cell(0, i)->back_color = (i % c.distinct) * 0x010203;
      Cell(0, i)->line_color[SIDE_TOP] = (i % c.distinct) & 1;
    }
    std::wstring out = Convert();
    // cell_attr_maxno is the highest class number, one less than the number of distinct sets.
    EXPECT_EQ(cell_attr_maxno, c.distinct - 1);
    int wrong = 0;
    for (int i = 0; i < c.cells; i++) {
      std::wstring want = L"<TD NOWRAP class=\"tabvueC" +
                          std::to_wstring(i % c.distinct) + L"\"></TD>";
      // Each mismatching line adds one, so a single check reports how many cells got the wrong
      // class.
      wrong += Line(out, 2 + i) != want;
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(MakeHtml, UnderlineFontClassesInStyleMode)
{
  TableNew(1, 4);
  Cell(0, 0)->font_underline = 1;
  // Any non-zero underline kind falls into the same font class, so cells 0, 2 and 3 all get
  // tabvueF0.
  Cell(0, 2)->font_underline = 2;   /* another kind: same class */
  Cell(0, 3)->font_underline = 1;
  SettingsSet(L"font_underline_yn=ON");
  std::wstring out = Convert();
  // In style mode the underline lives only in the class, and no U tag is written.
  EXPECT_EQ(out.find(L"<U>"), std::wstring::npos);
  EXPECT_EQ(Line(out, 2), L"<TD NOWRAP><P class=\"tabvueF0\"></P></TD>");
  EXPECT_EQ(Line(out, 3), L"<TD NOWRAP></TD>");
  EXPECT_EQ(Line(out, 4), L"<TD NOWRAP><P class=\"tabvueF0\"></P></TD>");
  EXPECT_EQ(Sheet(out), L"p.tabvueF0 {text-decoration: underline}\n"
                        L"td.tabvueC0 {}\n");
  // One font class, numbered 0.
  EXPECT_EQ(font_attr_maxno, 0);
}

/* ------------------------------------------------------------------ */
/* Merged areas                                                       */
/* ------------------------------------------------------------------ */

TEST_F(MakeHtml, MergedAreas)
{
  /* A1:B1 one row high, C1:C3 one column wide, A2:B3 two by two */
  TableNew(3, 3);
  // Three areas: A1:B1 with one row, C1:C3 with one column, and A2:B3 two by two.
  MergeSet(0, 1, 0, 0);
  MergeSet(2, 2, 0, 2);
  MergeSet(0, 1, 1, 2);
  TextSet(Cell(0, 0), L"a");
  // Texts in covered cells are not written, since only an anchor writes its TD.
  TextSet(Cell(0, 1), L"hidden");
  TextSet(Cell(0, 2), L"c");
  TextSet(Cell(1, 0), L"d");
  TextSet(Cell(2, 2), L"hidden");
  SettingsSet(L"htmlversion=4");
  // Every cell of the third row is covered, so that row is an empty TR.
  EXPECT_EQ(Convert(),
            L"<TABLE BORDER>\n"
            L"<TR>\n"
            L"<TD COLSPAN=2 NOWRAP>a</TD>\n"
            L"<TD ROWSPAN=3 NOWRAP>c</TD>\n"
            L"</TR>\n"
            L"<TR>\n"
            L"<TD COLSPAN=2 ROWSPAN=2 NOWRAP>d</TD>\n"
            L"</TR>\n"
            L"<TR>\n"
            L"</TR>\n"
            L"</TABLE>");
  // The writer leaves the mrg_pos values of MergeSet as they were: B1 is 3 and C3 is 7.
  EXPECT_EQ(Cell(0, 1)->mrg_pos, 3);
  EXPECT_EQ(Cell(2, 2)->mrg_pos, 7);
}

/* ------------------------------------------------------------------ */
/* Lines of each cell (cell_line_yn)                                  */
/* ------------------------------------------------------------------ */

/* Set the four sides of cell c: width kind, colour and double flag of
** left, right, top, bottom. */
static void SidesSet(CELL_DATA *c, const int width[4], const int color[4],
                     const int dbl[4])
{
  // Each side gets its width kind, colour and double flag from the same index in the three arrays.
  for (int s = 0; s < 4; s++) {
    c->line_width[s] = width[s];
    c->line_color[s] = color[s];
    c->line_double[s] = dbl[s];
  }
}

/* The rule of cell class n in the style sheet of text, without its line
** end. */
static std::wstring ClassRule(const std::wstring &text, int n)
{
  // The " {" after the number keeps class 1 from matching the rule of class 10 or 11.
  std::wstring sheet = Sheet(text), head = L"td.tabvueC" + std::to_wstring(n) + L" {";
  size_t at = sheet.find(head);
  if (at == std::wstring::npos)
    return L"<no such rule>";
  // The rule is returned up to, but not including, its line end.
  return sheet.substr(at, sheet.find(L'\n', at) - at);
}

/* One row of two cells: a thin red bottom line only, a double blue left
** line only. */
TEST_F(MakeHtml, CellLinesWorkedExample)
{
  // With cell_line_yn on, each cell writes its own four sides. Attribute mode uses a STYLE
  // attribute on the TD and border-collapse on the table, while style mode puts the same text into
  // a class rule and a table rule.
  static const struct { const char *id; const wchar_t *version, *expected; } cases[] = {
    {"cell-lines-attribute", L"4",
     L"<TABLE STYLE=\"border-collapse:collapse\">\n"
     L"<TR>\n"
     L"<TD NOWRAP STYLE=\"border-left:none;border-right:none;border-top:none;"
     L"border-bottom:1px solid #ff0000\">a</TD>\n"
     L"<TD NOWRAP STYLE=\"border-left:3px double #0000ff;border-right:none;"
     L"border-top:none;border-bottom:none\">b</TD>\n"
     L"</TR>\n"
     L"</TABLE>"},
    {"cell-lines-style", L"5",
     L"<TABLE CLASS=\"tabvueT\">\n"
     L"<TR>\n"
     L"<TD NOWRAP class=\"tabvueC0\">a</TD>\n"
     L"<TD NOWRAP class=\"tabvueC1\">b</TD>\n"
     L"</TR>\n"
     L"</TABLE>\n"
     L"\n"
     L"\n"
     L"<style type=\"text/css\">\n"
     L"<!--\n"
     L"table.tabvueT {border-collapse:collapse}\n"
     L"td.tabvueC0 {border-left:none;border-right:none;border-top:none;"
     L"border-bottom:1px solid #ff0000}\n"
     L"td.tabvueC1 {border-left:3px double #0000ff;border-right:none;"
     L"border-top:none;border-bottom:none}\n"
     L"-->\n"
     L"</style>\n"},
  };
  static const int none[4] = {0, 0, 0, 0};
  // Width kind 1 on the bottom side comes out as "1px solid #ff0000". Sides with width 0 are
  // written as "none".
  static const int w_bottom[4] = {0, 0, 0, 1}, c_bottom[4] = {0, 0, 0, 0xFF0000};
  static const int w_left[4] = {2, 0, 0, 0}, c_left[4] = {0x0000FF, 0, 0, 0};
  // The double flag on a side of width kind 2 gives "3px double" rather than "2px solid".
  static const int d_left[4] = {1, 0, 0, 0};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    SettingsClear();
    SettingsSet(L"cell_line_yn=ON");
    wcscpy(In_html_version, c.version);
    TableNew(1, 2);
    TextSet(Cell(0, 0), L"a");
    TextSet(Cell(0, 1), L"b");
    SidesSet(Cell(0, 0), w_bottom, c_bottom, none);
    SidesSet(Cell(0, 1), w_left, c_left, d_left);
    EXPECT_EQ(Convert(), c.expected);
    EXPECT_EQ(MsgCount, 0);
  }
}

/*
** Each side kind in both modes, every side in its own colour.  The
** table-wide switches are on as well and must add nothing: no BORDER,
** CELLSPACING or BORDERCOLOR, no table border rule, no table_outline.
*/
TEST_F(MakeHtml, CellLineSideKinds)
{
  // Side kinds as the cases show them: 0 or negative gives none, 1 gives 1px solid, 2 or any
  // larger odd value gives 2px solid, and 2 with the double flag gives 3px double. The double flag
  // alone does nothing on a side with width 0.
  static const struct {
    const char *id;
    const wchar_t *version;
    int width, dbl, high;      /* every side: width kind, double flag, extra colour bits */
    const wchar_t *sides;      /* the four sides in CSS */
  } cases[] = {
    {"attr-none", L"4", 0, 0, 0,
     L"border-left:none;border-right:none;border-top:none;border-bottom:none"},
    {"attr-thin", L"4", 1, 0, 0,
     L"border-left:1px solid #ff0000;border-right:1px solid #00ff00;"
     L"border-top:1px solid #0000ff;border-bottom:1px solid #123456"},
    {"attr-thick", L"4", 2, 0, 0,
     L"border-left:2px solid #ff0000;border-right:2px solid #00ff00;"
     L"border-top:2px solid #0000ff;border-bottom:2px solid #123456"},
    {"attr-double", L"4", 2, 1, 0,
     L"border-left:3px double #ff0000;border-right:3px double #00ff00;"
     L"border-top:3px double #0000ff;border-bottom:3px double #123456"},
    {"style-none", L"5", 0, 0, 0,
     L"border-left:none;border-right:none;border-top:none;border-bottom:none"},
    {"style-thin", L"5", 1, 0, 0,
     L"border-left:1px solid #ff0000;border-right:1px solid #00ff00;"
     L"border-top:1px solid #0000ff;border-bottom:1px solid #123456"},
    {"style-thick", L"5", 2, 0, 0,
     L"border-left:2px solid #ff0000;border-right:2px solid #00ff00;"
     L"border-top:2px solid #0000ff;border-bottom:2px solid #123456"},
    {"style-double", L"5", 2, 1, 0,
     L"border-left:3px double #ff0000;border-right:3px double #00ff00;"
     L"border-top:3px double #0000ff;border-bottom:3px double #123456"},
    {"double-flag-without-line", L"4", 0, 1, 0,
     L"border-left:none;border-right:none;border-top:none;border-bottom:none"},
    {"odd-width-is-thick", L"4", 7, 0, 0,
     L"border-left:2px solid #ff0000;border-right:2px solid #00ff00;"
     L"border-top:2px solid #0000ff;border-bottom:2px solid #123456"},
    {"negative-width-is-none", L"5", -1, 0, 0,
     L"border-left:none;border-right:none;border-top:none;border-bottom:none"},
    {"colour-high-bits-dropped", L"5", 1, 0, 0x7F000000,
     L"border-left:1px solid #ff0000;border-right:1px solid #00ff00;"
     L"border-top:1px solid #0000ff;border-bottom:1px solid #123456"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    SettingsClear();
    // The table-wide switches and table_outline are on in every case. The expected outputs hold
    // neither BORDER, CELLSPACING nor a table border rule, because cell_line_yn takes over.
    SettingsSet(L"cell_line_yn=ON;line_width_yn=ON;line_color_yn=ON;table_outline=red");
    wcscpy(In_html_version, c.version);
    TableNew(1, 1);
    const int width[4] = {c.width, c.width, c.width, c.width};
    // Each side gets its own colour, so a mix-up of sides shows in the output. Bits above the low
    // 24 are dropped from the colour text.
    const int color[4] = {0xFF0000 | c.high, 0x00FF00 | c.high, 0x0000FF | c.high,
                          0x123456 | c.high};
    const int dbl[4] = {c.dbl, c.dbl, c.dbl, c.dbl};
    SidesSet(Cell(0, 0), width, color, dbl);
    std::wstring out = Convert(), sides = c.sides;
    // The first character of the version picks the expected shape: "4" writes STYLE on the TD, and
    // "5" writes a class and a sheet.
    if (c.version[0] == L'4')
      EXPECT_EQ(out, L"<TABLE STYLE=\"border-collapse:collapse\">\n<TR>\n"
                     L"<TD NOWRAP STYLE=\"" + sides + L"\"></TD>\n</TR>\n</TABLE>");
    else
      EXPECT_EQ(out, L"<TABLE CLASS=\"tabvueT\">\n<TR>\n"
                     L"<TD NOWRAP class=\"tabvueC0\"></TD>\n</TR>\n</TABLE>\n\n\n"
                     L"<style type=\"text/css\">\n<!--\n"
                     L"table.tabvueT {border-collapse:collapse}\n"
                     L"td.tabvueC0 {" + sides + L"}\n-->\n</style>\n");
  }
}

/*
** A title without lines in the first cell, cells with only a bottom
** line, and framed cells: each keeps its own lines (the table-wide width
** of the first cell would have been 0px, and a bottom-only cell would
** have got a frame on all four sides).  Cells of equal background and
** sides share one class, also when the colours of their absent lines
** differ; others do not.
*/
TEST_F(MakeHtml, CellLinesTitleAndBottomOnly)
{
  // All four sides are thin black, which is the look TableNew gives a record.
  static const wchar_t *const frame = L"border-left:1px solid #000000;"
    L"border-right:1px solid #000000;border-top:1px solid #000000;"
    L"border-bottom:1px solid #000000";
  static const wchar_t *const bare =
    L"border-left:none;border-right:none;border-top:none;border-bottom:none";
  static const wchar_t *const bottom = L"border-left:none;border-right:none;"
    L"border-top:none;border-bottom:1px solid #ff0000";
  // Builds an attribute-mode cell line: look is any BGCOLOR text, sides goes into STYLE.
  auto attr = [](const wchar_t *look, const wchar_t *sides, const wchar_t *text) {
    return L"<TD NOWRAP" + std::wstring(look) + L" STYLE=\"" + sides + L"\">" + text + L"</TD>";
  };
  // Builds a style-mode cell line that refers to class n.
  auto cls = [](int n, const wchar_t *text) {
    return L"<TD NOWRAP class=\"tabvueC" + std::to_wstring(n) + L"\">" + text + L"</TD>";
  };
  const struct {
    const char *id;
    const wchar_t *settings;
    std::wstring td[6];         /* the cell lines A1, B1, C1, A2, B2, C2 */
    std::wstring sheet;         /* the style sheet, empty in attribute mode */
  } cases[] = {
    {"attr", L"htmlversion=4;cell_line_yn=ON",
     {attr(L"", bare, L"Title"), attr(L"", frame, L""), attr(L"", bare, L""),
      attr(L"", bottom, L""), attr(L"", frame, L""), attr(L"", bottom, L"")}, L""},
    {"attr-back", L"htmlversion=4;cell_line_yn=ON;back_color_yn=ON",
     {attr(L" BGCOLOR=#ffffff", bare, L"Title"), attr(L" BGCOLOR=#ffffff", frame, L""),
      attr(L" BGCOLOR=#ffffff", bare, L""), attr(L" BGCOLOR=#ffffff", bottom, L""),
      attr(L" BGCOLOR=#ffff00", frame, L""), attr(L" BGCOLOR=#ffffff", bottom, L"")}, L""},
    {"attr-back-style", L"htmlversion=4;cell_line_yn=ON;back_color_yn=ON;back_style_yn=ON",
     {attr(L" BGCOLOR=#ffffff", (L"background-color:#ffffff;" + std::wstring(bare)).c_str(),
           L"Title"),
      attr(L" BGCOLOR=#ffffff", (L"background-color:#ffffff;" + std::wstring(frame)).c_str(), L""),
      attr(L" BGCOLOR=#ffffff", (L"background-color:#ffffff;" + std::wstring(bare)).c_str(), L""),
      attr(L" BGCOLOR=#ffffff", (L"background-color:#ffffff;" + std::wstring(bottom)).c_str(), L""),
      attr(L" BGCOLOR=#ffff00", (L"background-color:#ffff00;" + std::wstring(frame)).c_str(), L""),
      attr(L" BGCOLOR=#ffffff", (L"background-color:#ffffff;" + std::wstring(bottom)).c_str(), L"")},
     L""},
    {"style-shared", L"cell_line_yn=ON",
     {cls(0, L"Title"), cls(1, L""), cls(0, L""), cls(2, L""), cls(1, L""), cls(2, L"")},
     L"table.tabvueT {border-collapse:collapse}\n"
     L"td.tabvueC0 {" + std::wstring(bare) + L"}\n"
     L"td.tabvueC1 {" + std::wstring(frame) + L"}\n"
     L"td.tabvueC2 {" + std::wstring(bottom) + L"}\n"},
    {"style-back-apart", L"cell_line_yn=ON;back_color_yn=ON",
     {cls(0, L"Title"), cls(1, L""), cls(0, L""), cls(2, L""), cls(3, L""), cls(2, L"")},
     L"table.tabvueT {border-collapse:collapse}\n"
     L"td.tabvueC0 {background-color:#ffffff;" + std::wstring(bare) + L"}\n"
     L"td.tabvueC1 {background-color:#ffffff;" + std::wstring(frame) + L"}\n"
     L"td.tabvueC2 {background-color:#ffffff;" + std::wstring(bottom) + L"}\n"
     L"td.tabvueC3 {background-color:#ffff00;" + std::wstring(frame) + L"}\n"},
  };
  // The title gets no lines but white colours on every side. The colours of absent lines are not
  // part of the class.
  static const int none[4] = {0, 0, 0, 0}, white[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  static const int w_bottom[4] = {0, 0, 0, 1}, c_bottom[4] = {0x00FF00, 0, 0, 0xFF0000};
  // Same bottom line as c_bottom, different colours on the three absent sides.
  static const int c_bottom2[4] = {0, 0x0000FF, 0x123456, 0xFF0000};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    SettingsClear();
    SettingsSet(c.settings);
    // B1 and B2 keep the full thin frame from TableNew.
    TableNew(2, 3);                    /* every side thin black */
    TextSet(Cell(0, 0), L"Title");
    SidesSet(Cell(0, 0), none, white, none);
    SidesSet(Cell(0, 2), none, none, none);
    SidesSet(Cell(1, 0), w_bottom, c_bottom, none);
    SidesSet(Cell(1, 2), w_bottom, c_bottom2, none);
    Cell(1, 1)->back_color = 0xFFFF00;
    std::wstring out = Convert();
    for (int i = 0; i < 6; i++)
      EXPECT_EQ(Line(out, 2 + i + i / 3 * 2), c.td[i]) << "cell " << i;
    if (c.sheet.empty())
      EXPECT_EQ(out.find(L"<style"), std::wstring::npos);
    else
      EXPECT_EQ(Sheet(out), c.sheet);
    // A cell without lines is written as "none" and never as a zero width.
    EXPECT_EQ(out.find(L"0px"), std::wstring::npos);
  }
}

/* Many distinct side sets, each met again later, with equal backgrounds:
** classes numbered by first use, a repeated set finds its class. */
TEST_F(MakeHtml, CellLineClassesNumberedByFirstUse)
{
  static const struct { const char *id; int cells, distinct; } cases[] = {
    {"few", 40, 3}, {"many", 3000, 997}, {"all-distinct", 2500, 2500},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    SettingsClear();
    SettingsSet(L"cell_line_yn=ON;back_color_yn=ON");
    TableNew(1, c.cells);
    for (int i = 0; i < c.cells; i++) {
      int k = i % c.distinct;
      // k is encoded in three side fields: bottom colour k / 4, left width k % 2, top double flag
      // k / 2 % 2. They give back k = 4 * (k / 4) + 2 * (k / 2 % 2) + k % 2, so each k has its own
      // side set. For example, k = 6 gives colour 1, width 0 and double 1.
      Cell(0, i)->line_color[SIDE_BOTTOM] = k / 4;
      Cell(0, i)->line_width[SIDE_LEFT] = k % 2;
      Cell(0, i)->line_double[SIDE_TOP] = k / 2 % 2;
    }
    std::wstring out = Convert();
    // Every background is the same white, so only the side sets tell the classes apart.
    EXPECT_EQ(cell_attr_maxno, c.distinct - 1);
    int wrong = 0;
    for (int i = 0; i < c.cells; i++) {
      std::wstring want = L"<TD NOWRAP class=\"tabvueC" +
                          std::to_wstring(i % c.distinct) + L"\"></TD>";
      wrong += Line(out, 2 + i) != want;
    }
    EXPECT_EQ(wrong, 0);
  }
}

/*
** A merged anchor as the driver leaves it: the area outlined from the
** anchor on its edge cells, so the anchor of a wider or taller area has
** no right or bottom width of its own; its colours and double lines
** stand for the area.  The anchor written alone shows the whole outline.
*/
TEST_F(MakeHtml, CellLinesMergedAnchor)
{
  // The expected outline takes its widths from the edge cells: left 1 from column 0, right 2 from
  // the last column, top 2 from row 0. The bottom is drawn double from the anchor's flag. The
  // colours are the anchor's.
  static const wchar_t *const outline = L"border-left:1px solid #ff0000;"
    L"border-right:2px solid #00ff00;border-top:2px solid #0000ff;"
    L"border-bottom:3px double #000000";
  static const struct {
    const char *id;
    const wchar_t *version;
    int c1, r1;                 /* last column and row of the area at A1 */
    const wchar_t *tag;         /* the anchor's line up to its sides */
    const wchar_t *sides;       /* the anchor's sides */
  } cases[] = {
    {"attr-two-by-two", L"4", 1, 1, L"<TD COLSPAN=2 ROWSPAN=2 NOWRAP STYLE=\"", outline},
    {"style-two-by-two", L"5", 1, 1, L"<TD COLSPAN=2 ROWSPAN=2 NOWRAP class=\"tabvueC", outline},
    {"attr-one-row", L"4", 2, 0, L"<TD COLSPAN=3 NOWRAP STYLE=\"", outline},
    {"attr-one-column", L"4", 0, 1, L"<TD ROWSPAN=2 NOWRAP STYLE=\"", outline},
    {"attr-span-out-of-table", L"4", 5, 0, L"<TD COLSPAN=6 NOWRAP STYLE=\"",
     L"border-left:1px solid #ff0000;border-right:none;border-top:2px solid #0000ff;"
     L"border-bottom:3px double #000000"},
  };
  // Two rows and three columns, so c1 = 5 falls outside the table and takes the anchor-only
  // branch.
  enum { ROWS = 2, COLS = 3 };
  static const int anchor_color[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000};
  static const int anchor_double[4] = {0, 0, 0, 1};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    SettingsClear();
    SettingsSet(L"cell_line_yn=ON");
    wcscpy(In_html_version, c.version);
    TableNew(ROWS, COLS);
    if (c.c1 < COLS)
      MergeSet(0, c.c1, 0, c.r1);
    else {                     /* bounds past the table: anchor alone */
      // The anchor alone is marked as the top-left of an area, with only its last column set.
      Cell(0, 0)->mrg_pos = 1;
      Cell(0, 0)->mrg_area[MA_COL1] = c.c1;
    }
    // The loop stops at column COLS - 1, so for the out-of-table area only the cells that exist
    // get widths.
    for (int r = 0; r <= c.r1; r++)          /* the driver's outline: widths only */
      for (int k = 0; k <= c.c1 && k < COLS; k++) {
        CELL_DATA *e = Cell(r, k);
        e->line_width[SIDE_LEFT] = k == 0 ? 1 : 0;
        // Only the last column of the area gets a right width. For an area wider than one column,
        // the anchor itself has none.
        e->line_width[SIDE_RIGHT] = k == c.c1 ? 2 : 0;
        e->line_width[SIDE_TOP] = r == 0 ? 2 : 0;
        e->line_width[SIDE_BOTTOM] = r == c.r1 ? 2 : 0;
        // Every cell of the outline gets its own grey right colour. The expected green shows that
        // the anchor's colour wins.
        e->line_color[SIDE_RIGHT] = 0x777777;    /* covered cells' own colours */
      }
    memcpy(Cell(0, 0)->line_color, anchor_color, sizeof anchor_color);
    memcpy(Cell(0, 0)->line_double, anchor_double, sizeof anchor_double);
    std::wstring out = Convert(), td = Line(out, 2);
    // The prefix is asserted first, so that stoi reads the class number from the character right
    // after "tabvueC".
    ASSERT_EQ(td.compare(0, wcslen(c.tag), c.tag), 0) << td;
    if (c.version[0] == L'4') {
      EXPECT_EQ(td, std::wstring(c.tag) + c.sides + L"\"></TD>");
    } else {
      // stoi reads the digits and stops at the closing quote.
      int cls = std::stoi(td.substr(wcslen(c.tag)));
      EXPECT_EQ(ClassRule(out, cls), L"td.tabvueC" + std::to_wstring(cls) + L" {" +
                                     c.sides + L"}");
    }
  }
}

/* ------------------------------------------------------------------ */
/* Cell content: span, paragraph, font tags                          */
/* ------------------------------------------------------------------ */

TEST_F(MakeHtml, CellContent)
{
  enum { RED = 0xFF0000 };
  static const struct {
    const char *id;
    const wchar_t *settings;
    int posh, posv, num_flag, font_size, color, bold, underline, italic, strike;
    const wchar_t *td;          /* the cell's line */
  } cases[] = {
    /* id                 settings                                   posh posv num size color b u i s */
    {"color-no-size", L"font_color_yn=ON;font_size_yn=", 0, 0, 0, 10, RED, 0, 0, 0, 0,
     L"<TD NOWRAP><SPAN STYLE=\";COLOR:#ff0000\">t</SPAN></TD>"},
    {"size-zero", L"font_size_yn=ON", 0, 0, 0, 0, RED, 0, 0, 0, 0,
     L"<TD NOWRAP>t</TD>"},
    {"size-only", L"font_size_yn=ON", 0, 0, 0, 12, RED, 0, 0, 0, 0,
     L"<TD NOWRAP><SPAN STYLE=\"FONT-SIZE:12pt;\">t</SPAN></TD>"},
    {"size-and-color", L"font_size_yn=ON;font_color_yn=ON", 0, 0, 0, 12, 0x0000FF, 0, 0, 0, 0,
     L"<TD NOWRAP><SPAN STYLE=\"FONT-SIZE:12pt;COLOR:#0000ff\">t</SPAN></TD>"},
    {"posh0-no-class", L"cell_posh_yn=ON", 0, 0, 0, 10, 0, 0, 0, 0, 0,
     L"<TD NOWRAP>t</TD>"},
    {"posh0-font-class", L"cell_posh_yn=ON;font_underline_yn=ON", 0, 0, 0, 10, 0, 0, 1, 0, 0,
     L"<TD NOWRAP><P class=\"tabvueF0\">t</P></TD>"},
    {"posh2-font-class", L"cell_posh_yn=ON;font_underline_yn=ON", 2, 0, 0, 10, 0, 0, 1, 0, 0,
     L"<TD NOWRAP><P ALIGN=\"CENTER\" class=\"tabvueF0\">t</P></TD>"},
    {"posh-left", L"cell_posh_yn=ON", 1, 0, 0, 10, 0, 0, 0, 0, 0,
     L"<TD NOWRAP><P ALIGN=\"LEFT\">t</P></TD>"},
    {"posh-block", L"cell_posh_yn=ON", 4, 0, 0, 10, 0, 0, 0, 0, 0,
     L"<TD NOWRAP>t</TD>"},
    {"posh-off", L"", 2, 0, 0, 10, 0, 0, 0, 0, 0,
     L"<TD NOWRAP>t</TD>"},
    {"number-std", L"cell_posh_yn=ON", 0, 0, 1, 10, 0, 0, 0, 0, 0,
     L"<TD NOWRAP><P ALIGN=\"RIGHT\">t</P></TD>"},
    {"number-block", L"cell_posh_yn=ON", 5, 0, 1, 10, 0, 0, 0, 0, 0,
     L"<TD NOWRAP><P ALIGN=\"RIGHT\">t</P></TD>"},
    {"number-left", L"cell_posh_yn=ON", 1, 0, 1, 10, 0, 0, 0, 0, 0,
     L"<TD NOWRAP><P ALIGN=\"LEFT\">t</P></TD>"},
    {"posv-top", L"cell_posv_yn=ON", 0, 1, 0, 10, 0, 0, 0, 0, 0,
     L"<TD NOWRAP VALIGN=\"TOP\">t</TD>"},
    {"posv-centre", L"cell_posv_yn=ON", 0, 2, 0, 10, 0, 0, 0, 0, 0,
     L"<TD NOWRAP>t</TD>"},
    {"posv-bottom", L"cell_posv_yn=ON", 0, 3, 0, 10, 0, 0, 0, 0, 0,
     L"<TD NOWRAP VALIGN=\"BOTTOM\">t</TD>"},
    {"posv-off", L"", 0, 3, 0, 10, 0, 0, 0, 0, 0,
     L"<TD NOWRAP>t</TD>"},
    {"tags-attribute", L"htmlversion=4;font_bold_yn=ON;font_underline_yn=ON;"
     L"font_italic_yn=ON;font_strikethrough_yn=ON", 0, 0, 0, 10, 0, 1, 1, 1, 1,
     L"<TD NOWRAP><B><U><I><S>t</S></I></U></B></TD>"},
    {"tags-style", L"font_bold_yn=ON;font_underline_yn=ON;"
     L"font_italic_yn=ON;font_strikethrough_yn=ON", 0, 0, 0, 10, 0, 1, 1, 1, 1,
     L"<TD NOWRAP><P class=\"tabvueF0\"><B><I><S>t</S></I></B></P></TD>"},
    {"tags-switches-off", L"htmlversion=4", 0, 0, 0, 10, 0, 1, 1, 1, 1,
     L"<TD NOWRAP>t</TD>"},
    {"everything-attribute", L"htmlversion=4;back_color_yn=ON;font_color_yn=ON;"
     L"font_size_yn=ON;font_bold_yn=ON;font_underline_yn=ON;font_italic_yn=ON;"
     L"font_strikethrough_yn=ON;cell_posh_yn=ON;cell_posv_yn=ON", 3, 1, 0, 9, RED, 1, 1, 1, 1,
     L"<TD NOWRAP VALIGN=\"TOP\" BGCOLOR=#ffffff><SPAN STYLE=\"FONT-SIZE:9pt;COLOR:#ff0000\">"
     L"<P ALIGN=\"RIGHT\"><B><U><I><S>t</S></I></U></B></P></SPAN></TD>"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    SettingsClear();
    SettingsSet(c.settings);
    TableNew(1, 1);
    CELL_DATA *cell = Cell(0, 0);
    TextSet(cell, L"t");
    cell->posh = c.posh;
    cell->posv = c.posv;
    cell->num_flag = c.num_flag;
    cell->font_size = c.font_size;
    cell->font_color = c.color;
    cell->font_bold = (int8_t)c.bold;
    cell->font_underline = c.underline;
    cell->font_italic = (int8_t)c.italic;
    cell->font_strikethrough = c.strike;
    EXPECT_EQ(Line(Convert(), 2), c.td);
  }
}

/* Hyperlinks: with link_yn on, an anchor around exactly each link's
** characters, inside the cell's formatting, in both modes; its URL
** escaped so that nothing ends the attribute; a scheme not allowed, a
** link outside the text or out of order, and link_yn off all give the
** text alone. */
TEST_F(MakeHtml, Hyperlinks)
{
  // start and len count characters of the raw text before escaping. In "a<b\nc" the 'c' is at
  // index 4, although it comes out after "&lt;" and "<BR>".
  struct Link { int start, len; const wchar_t *url; };
  static const struct {
    const char *id; const wchar_t *settings, *text; std::vector<Link> links; const wchar_t *td;
  } cases[] = {
    {"off", L"", L"see it", {{4, 2, L"http://a/"}}, L"<TD NOWRAP>see&nbsp;it</TD>"},
    {"one", L"link_yn=ON", L"see it now", {{4, 2, L"http://a/b?x=1&y=2"}},
     L"<TD NOWRAP>see&nbsp;<A HREF=\"http://a/b?x=1&amp;y=2\">it</A>&nbsp;now</TD>"},
    {"two-and-lines", L"link_yn=ON", L"a<b\nc", {{0, 1, L"https://x/"}, {4, 1, L"mailto:m@x"}},
     L"<TD NOWRAP><A HREF=\"https://x/\">a</A>&lt;b<BR><A HREF=\"mailto:m@x\">c</A></TD>"},
    {"url-escaped", L"link_yn=ON", L"q", {{0, 1, L"rel/\"><script> x\t&\u65e5"}},
     L"<TD NOWRAP><A HREF=\"rel/&quot;&gt;&lt;script&gt;%20x%09&amp;\u65e5\">q</A></TD>"},
    {"javascript", L"link_yn=ON", L"js", {{0, 2, L" JavaScript:alert(1)"}}, L"<TD NOWRAP>js</TD>"},
    {"split-scheme", L"link_yn=ON", L"js", {{0, 2, L"java\tscript:x"}}, L"<TD NOWRAP>js</TD>"},
    {"data", L"link_yn=ON", L"d", {{0, 1, L"data:text/html,x"}}, L"<TD NOWRAP>d</TD>"},
    {"outside", L"link_yn=ON", L"ab", {{1, 5, L"http://a/"}}, L"<TD NOWRAP>ab</TD>"},
    {"overlap", L"link_yn=ON", L"abc", {{0, 2, L"http://a/"}, {1, 2, L"http://b/"}},
     L"<TD NOWRAP><A HREF=\"http://a/\">ab</A>c</TD>"},
    {"in-format", L"link_yn=ON;htmlversion=4;font_bold_yn=ON;font_color_yn=ON", L"b",
     {{0, 1, L"ftp://f/"}},
     L"<TD NOWRAP><SPAN STYLE=\";COLOR:#000000\"><B><A HREF=\"ftp://f/\">b</A></B></SPAN></TD>"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    SettingsClear();
    SettingsSet(c.settings);
    TableNew(1, 1);
    CELL_DATA *cell = Cell(0, 0);
    TextSet(cell, c.text);
    // Bold is set in every case but shows only where font_bold_yn is on.
    cell->font_bold = 1;
    cell->links = (CELL_LINK *)calloc(c.links.size(), sizeof(CELL_LINK));
    for (const Link &l : c.links)     /* as given, order and bounds unchecked */
      cell->links[cell->link_no++] = CELL_LINK{l.start, l.len, wcsdup(l.url)};
    EXPECT_EQ(Line(Convert(), 2), c.td);
  }
  // The links hang on the records, which FreeArea releases together with the table.
  FreeArea();
}

TEST_F(MakeHtml, NumberCellPoshRewritten)
{
  // With cell_posh_yn on, the writer rewrites a number cell's posh from 0 to 3 in the record
  // itself. A centre posh stays, and with the switch off the record is not touched.
  static const struct { const char *id; const wchar_t *settings; int64_t before, after; } cases[] = {
    {"rewritten", L"cell_posh_yn=ON", 0, 3},
    {"kept-centre", L"cell_posh_yn=ON", 2, 2},
    {"switch-off", L"", 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    SettingsClear();
    SettingsSet(c.settings);
    TableNew(1, 1);
    Cell(0, 0)->num_flag = 1;
    Cell(0, 0)->posh = c.before;
    Convert();
    EXPECT_EQ(Cell(0, 0)->posh, c.after);
  }
}

/* A cell without a text keeps all its tags. */
TEST_F(MakeHtml, EmptyCellKeepsTags)
{
  static const struct { const char *id; int size; } cases[] = {
    {"size-minus-one", -1}, {"size-zero", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    SettingsClear();
    SettingsSet(L"htmlversion=4;font_bold_yn=ON;font_color_yn=ON;cell_posh_yn=ON");
    TableNew(1, 1);
    // A size of -1 or 0 both mean the cell has no text. The SPAN, P and B tags are still written,
    // empty inside.
    Cell(0, 0)->cell_str.size = c.size;
    Cell(0, 0)->font_bold = 1;
    Cell(0, 0)->posh = 1;
    EXPECT_EQ(Line(Convert(), 2),
              L"<TD NOWRAP><SPAN STYLE=\";COLOR:#000000\"><P ALIGN=\"LEFT\"><B></B></P></SPAN></TD>");
  }
}

/* ------------------------------------------------------------------ */
/* Switches                                                           */
/* ------------------------------------------------------------------ */

TEST_F(MakeHtml, SwitchOnlyExactOn)
{
  // Only the exact text "ON" turns a switch on. Case, spaces and other words all leave it off.
  static const struct { const char *id; const wchar_t *value; bool on; } cases[] = {
    {"ON", L"ON", true},        {"on", L"on", false},    {"Yes", L"Yes", false},
    {"trailing-space", L"ON ", false}, {"leading-space", L" ON", false},
    {"On", L"On", false},       {"empty", L"", false},   {"ONE", L"ONE", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    SettingsClear();
    // Attribute mode makes BGCOLOR visible on the cell line. The switch is written straight into
    // its global.
    wcscpy(In_html_version, L"4");
    wcscpy(In_back_color_yn, c.value);
    TableNew(1, 1);
    std::wstring td = Line(Convert(), 2);
    EXPECT_EQ(td, c.on ? L"<TD NOWRAP BGCOLOR=#ffffff></TD>" : L"<TD NOWRAP></TD>");
  }
}

/* back_style_yn: in attribute mode, and with back_color_yn on, the
** background also stands in the cell's STYLE; in style mode, or with
** back_color_yn off, nothing changes. */
TEST_F(MakeHtml, BackgroundAsStyle)
{
  // The background repeats in STYLE only in attribute mode with back_color_yn on. back_style_yn
  // alone adds nothing, and style mode keeps the class.
  static const struct { const char *id; const wchar_t *settings, *td; } cases[] = {
    {"attribute", L"htmlversion=4;back_color_yn=ON;back_style_yn=ON",
     L"<TD NOWRAP BGCOLOR=#ffff00 STYLE=\"background-color:#ffff00\"></TD>"},
    {"off",       L"htmlversion=4;back_color_yn=ON",
     L"<TD NOWRAP BGCOLOR=#ffff00></TD>"},
    {"no-back",   L"htmlversion=4;back_style_yn=ON", L"<TD NOWRAP></TD>"},
    {"style",     L"back_color_yn=ON;back_style_yn=ON", L"<TD NOWRAP class=\"tabvueC0\"></TD>"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    SettingsClear();
    SettingsSet(c.settings);
    TableNew(1, 1);
    Cell(0, 0)->back_color = 0xFFFF00;
    EXPECT_EQ(Line(Convert(), 2), c.td);
  }
}

/* ------------------------------------------------------------------ */
/* Escaping and colour text                                           */
/* ------------------------------------------------------------------ */

TEST(CellCharConv, Escapes)
{
  // Each space becomes "&nbsp;" and each LF becomes "<BR>", while CR is kept. '&' is escaped even
  // where it already starts an entity. Tab, apostrophe and characters outside ASCII, including one
  // beyond the BMP, pass through unchanged.
  static const struct { const char *id; const wchar_t *src, *dst; } cases[] = {
    {"space", L"a b", L"a&nbsp;b"},
    {"two-spaces", L"  ", L"&nbsp;&nbsp;"},
    {"only-spaces", L"    ", L"&nbsp;&nbsp;&nbsp;&nbsp;"},
    {"lf", L"a\nb", L"a<BR>b"},
    {"crlf", L"a\r\nb", L"a\r<BR>b"},
    {"entity-typed", L"&lt;", L"&amp;lt;"},
    {"quotes-angles", L"x<y>\"z\"", L"x&lt;y&gt;&quot;z&quot;"},
    {"empty", L"", L""},
    {"untouched", L"\t'\r\u65e5\u00e9\U0001F600", L"\t'\r\u65e5\u00e9\U0001F600"},
    {"leading-cr-lf-tab", L"\r\n\tx", L"\r<BR>\tx"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    CHAR_LEN src, dst;
    ASSERT_EQ(CharLenNewAlloc(&src, (int)wcslen(c.src)), RC_OK);
    wcscpy(src.str, c.src);
    // The longest replacement, "&nbsp;", has six characters, so six per source character plus one
    // is enough room.
    ASSERT_EQ(CharLenNewAlloc(&dst, 6 * (int)wcslen(c.src) + 1), RC_OK);
    // The target starts with old text, so the result must replace it rather than append to it.
    wcsncpy(dst.str, L"old text", dst.size);   /* replaced, not appended to */
    dst.str[dst.size] = L'\0';
    Cell_char_conv(src, &dst);
    EXPECT_EQ(std::wstring(dst.str), c.dst);
    CharLenFree(&src);
    CharLenFree(&dst);
  }
}

/* A target too small for the escaped text gets the replacements that
** fit whole and nothing past its capacity. */
TEST(CellCharConv, SmallTargetNotOverrun)
{
  // "&&" needs exactly 10 characters. In "&&&" the third "&amp;" would need 15 of the 12, so it is
  // left out whole and not cut. Plain text is cut at the capacity.
  static const struct { const char *id; const wchar_t *src; int cap; const wchar_t *dst; } cases[] = {
    {"exact-fit", L"&&", 10, L"&amp;&amp;"},
    {"cut-before-entity", L"&&&", 12, L"&amp;&amp;"},
    {"cut-plain", L"abc", 2, L"ab"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    CHAR_LEN src, dst;
    ASSERT_EQ(CharLenNewAlloc(&src, 100), RC_OK);
    wcscpy(src.str, c.src);
    /* an exactly sized heap buffer, so that an overrun shows under ASan */
    dst.size = c.cap;
    // One character more than the capacity, for the terminating null.
    dst.str = (wchar_t *)malloc((c.cap + 1) * sizeof(wchar_t));
    Cell_char_conv(src, &dst);
    EXPECT_EQ(std::wstring(dst.str), c.dst);
    free(dst.str);
    CharLenFree(&src);
  }
}

TEST(RGBChar, ColourText)
{
  // Only the low 24 bits count. They come out as '#' and six lowercase hex digits.
  static const struct { const char *id; uint32_t color; const wchar_t *text; } cases[] = {
    {"black", 0, L"#000000"},
    {"white", 0xFFFFFF, L"#ffffff"},
    {"orange", 0xFF8000, L"#ff8000"},
    {"high-bits", 0xAB123456u, L"#123456"},
    {"all-bits", 0xFFFFFFFFu, L"#ffffff"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    wchar_t buf[RGB_CAP + 4];
    // Filled with 'X' beforehand, so any write at index RGB_CAP or beyond shows up.
    wmemset(buf, L'X', RGB_CAP + 4);
    RGBChar(c.color, buf);
    EXPECT_EQ(std::wstring(buf), c.text);
    EXPECT_EQ(buf[RGB_CAP], L'X') << "writes 8 characters only";
  }
}

/* Cell texts longer than the first room of the scratch string come out
** whole; a text starting with CR, LF or tab is written like any other. */
TEST_F(MakeHtml, LongAndOddTextsWhole)
{
  static const struct { const char *id; std::wstring text, escaped; } cases[] = {
    {"3000-amp", std::wstring(3000, L'&'), [] {
       std::wstring s; for (int i = 0; i < 3000; i++) s += L"&amp;"; return s; }()},
    {"20000-space", std::wstring(20000, L' '), [] {
       std::wstring s; for (int i = 0; i < 20000; i++) s += L"&nbsp;"; return s; }()},
    {"plain-15000", std::wstring(15000, L'x'), std::wstring(15000, L'x')},
    {"leading-cr", L"\rab", L"\rab"},
    {"leading-lf", L"\nab", L"<BR>ab"},
    {"leading-tab", L"\tab", L"\tab"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    SettingsClear();
    wcscpy(In_html_version, L"4");
    TableNew(2, 1);
    TextSet(Cell(0, 0), c.text);
    // The second row checks that the output after a long text is still complete and in order.
    TextSet(Cell(1, 0), L"after");
    std::wstring out = Convert();
    EXPECT_EQ(out, L"<TABLE BORDER>\n<TR>\n<TD NOWRAP>" + c.escaped +
                   L"</TD>\n</TR>\n<TR>\n<TD NOWRAP>after</TD>\n</TR>\n</TABLE>");
    EXPECT_EQ(MsgCount, 0);
  }
}

/* A large table: every cell arrives, the output is not cut. */
TEST_F(MakeHtml, LargeTableComplete)
{
  // Almost every switch is on in style mode, so each cell gets a SPAN for size and colour and a P
  // for its font class.
  SettingsSet(L"line_width_yn=ON;line_color_yn=ON;back_color_yn=ON;font_color_yn=ON;"
              L"font_size_yn=ON;font_bold_yn=ON;font_underline_yn=ON;font_italic_yn=ON;"
              L"font_strikethrough_yn=ON;cell_posh_yn=ON;cell_posv_yn=ON");
  TableNew(300, 40);
  for (int r = 0; r < 300; r++)
    for (int c = 0; c < 40; c++) {
      TextSet(Cell(r, c), L"v" + std::to_wstring(r * 40 + c));
      // Three backgrounds across the rows give three cell classes (cell_attr_maxno 2). Underline
      // on every other column gives one font class.
      Cell(r, c)->back_color = (r % 3) * 0x010101;
      Cell(r, c)->font_underline = c % 2;
    }
  std::wstring out = Convert();
  size_t tds = 0;
  for (size_t p = out.find(L"<TD"); p != std::wstring::npos; p = out.find(L"<TD", p + 1))
    tds++;
  // 300 rows of 40 cells each make 12000 TD tags.
  EXPECT_EQ(tds, 12000u);
  // The last cell is 299 * 40 + 39 = 11999. Its line is followed by the row end, the table end and
  // the line end of style mode.
  EXPECT_NE(out.find(L">v11999</P></SPAN></TD>\n</TR>\n</TABLE>\n"),
            std::wstring::npos);
  EXPECT_EQ(out.size(), wcslen(out_data.str));
  EXPECT_EQ(cell_attr_maxno, 2);
  EXPECT_EQ(font_attr_maxno, 0);
}

/* Tables without records: rows without columns still get their TR. */
TEST_F(MakeHtml, TablesWithoutRecords)
{
  static const struct { const char *id; int rows, cols; const wchar_t *expected; } cases[] = {
    {"no-rows", 0, 3, L"<TABLE BORDER>\n</TABLE>"},
    {"no-columns", 2, 0, L"<TABLE BORDER>\n<TR>\n</TR>\n<TR>\n</TR>\n</TABLE>"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    SettingsClear();
    SettingsSet(L"htmlversion=4;back_color_yn=ON");
    TableNew(c.rows, c.cols);
    EXPECT_EQ(Convert(), c.expected);
  }
}

/* Running twice leaves one output and leaks nothing. */
TEST_F(MakeHtml, SecondRunStartsAfresh)
{
  TableNew(1, 1);
  TextSet(Cell(0, 0), L"one");
  std::wstring first = Convert();
  // The second run replaces the output of the first instead of adding to it.
  std::wstring second = Convert();
  EXPECT_EQ(first, second);
}

/* ------------------------------------------------------------------ */
/* Param settings                                                     */
/* ------------------------------------------------------------------ */

/* Write text to a fresh settings file and read it with ProfileGet;
** with_file false leaves the directory empty: no settings file. */
static int SettingsRead(const std::string &text, bool with_file)
{
  char tmpl[] = "/tmp/tvhtml.XXXXXX";
  // mkdtemp fills in the X characters of tmpl in place. If it fails, /tmp itself is used.
  std::string dir = mkdtemp(tmpl) ? tmpl : "/tmp";
  std::string path = dir + "/TabvueHtml.ini";
  if (with_file) {
    FILE *fp = fopen(path.c_str(), "wb");
    EXPECT_NE(fp, nullptr);
    if (fp) {
      fwrite(text.data(), 1, text.size(), fp);
      fclose(fp);
    }
  }
  // Widening byte by byte is right only for an ASCII path.
  std::wstring wpath(path.begin(), path.end());   /* ASCII path */
  for (const HTML_KEY &k : html_keys)
    wcscpy(k.target, L"junk");
  int rc = ProfileGet(wpath.c_str(), ParamGet);
  // The file and the directory are removed again. With no file written, remove simply fails.
  remove(path.c_str());
  rmdir(dir.c_str());
  return rc;
}

TEST(ParamGet, ValuesFromFile)
{
  static const struct {
    const char *id;
    const char *file;           /* null: no settings file */
    const wchar_t *version, *posh, *back, *bold, *italic;
  } cases[] = {
    {"no-file", nullptr, L"5", L"", L"", L"", L""},
    {"no-param-section", "[Log]\nTime=ON\n", L"5", L"", L"", L"", L""},
    {"other-section", "[Other]\nhtmlversion=4\nback_color_yn=ON\n", L"5", L"", L"", L"", L""},
    {"version-empty", "[Param]\nhtmlversion=\n", L"", L"", L"", L"", L""},
    {"version-5.0", "[Param]\nhtmlversion=5.0\n", L"5.0", L"", L"", L"", L""},
    {"switch-spellings", "[Param]\nback_color_yn=on\nfont_bold_yn=Yes\n"
     "font_italic_yn=ON \n", L"5", L"", L"on", L"Yes", L"ON "},
    {"crlf-spaces", "[Param]\r\nhtmlversion =  4\r\nback_color_yn= ON\r\n", L"4", L"", L"ON", L"", L""},
    {"comment-line", "[Param]\n;back_color_yn=ON\nfont_bold_yn=ON\n", L"5", L"", L"", L"ON", L""},
    {"no-last-line-end", "[Param]\nfont_bold_yn=ON\nback_color_yn=ON", L"5", L"", L"", L"ON", L""},
    {"long-value", "[Param]\ntable_posh=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
     "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n",
     L"5", L"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
           L"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", L"", L"", L""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    MsgReset();
    EXPECT_EQ(SettingsRead(c.file ? c.file : "", c.file != nullptr), 0);
    EXPECT_STREQ(In_html_version, c.version);
    EXPECT_STREQ(In_table_posh, c.posh);
    EXPECT_STREQ(In_back_color_yn, c.back);
    EXPECT_STREQ(In_font_bold_yn, c.bold);
    EXPECT_STREQ(In_font_italic_yn, c.italic);
    EXPECT_STREQ(In_cell_posv_yn, L"");
    EXPECT_EQ(MsgCount, 0);
  }
}

/* Every key lands in its own global: no two keys share a name or a
** global, and each global has the room the writer declares. */
TEST(ParamGet, EachKeyItsGlobal)
{
  // Each entry must have room HTML_PARAM_CAP. Comparing each pair once shows that no two entries
  // share a target or a name.
  for (int i = 0; i < HTML_KEY_COUNT; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(html_keys[i].cap, HTML_PARAM_CAP);
    for (int j = 0; j < i; j++) {
      EXPECT_NE(html_keys[i].target, html_keys[j].target);
      EXPECT_STRNE(html_keys[i].name, html_keys[j].name);
    }
  }
  std::string text = "[Param]\n";
  for (int i = HTML_KEY_COUNT - 1; i >= 0; i--) {   /* reversed: order in the file is free */
    std::wstring name = html_keys[i].name;
    // Each key gets the value "v" followed by its own index, so a value that lands in the wrong
    // global is seen at once.
    text += std::string(name.begin(), name.end()) + "=v" + std::to_string(i) + "\n";
  }
  ASSERT_EQ(SettingsRead(text, true), 0);
  for (int i = 0; i < HTML_KEY_COUNT; i++)
    EXPECT_EQ(std::wstring(html_keys[i].target), L"v" + std::to_wstring(i)) << i;
}

/* cell_line_yn and the keys around it are read apart: none is found
** inside another's name, in either order in the file. */
TEST(ParamGet, CellLineKeyApart)
{
  // The cases put cell_line_yn before and after line_color_yn, line_width_yn, cell_posh_yn and
  // cell_posv_yn. Each value must reach its own global whatever the order.
  static const struct {
    const char *id;
    const char *file;
    const wchar_t *cell_line, *line_color, *line_width, *posh, *posv;
  } cases[] = {
    {"cell-line-first", "[Param]\ncell_line_yn=A\nline_color_yn=B\nline_width_yn=C\n"
     "cell_posh_yn=D\ncell_posv_yn=E\n", L"A", L"B", L"C", L"D", L"E"},
    {"cell-line-last", "[Param]\nline_color_yn=B\nline_width_yn=C\ncell_posh_yn=D\n"
     "cell_posv_yn=E\ncell_line_yn=A\n", L"A", L"B", L"C", L"D", L"E"},
    {"cell-line-alone", "[Param]\ncell_line_yn=ON\n", L"ON", L"", L"", L"", L""},
    {"others-alone", "[Param]\nline_color_yn=ON\nline_width_yn=ON\ncell_posh_yn=ON\n",
     L"", L"ON", L"ON", L"ON", L""},
    {"cell-line-commented", "[Param]\n;cell_line_yn=ON\nline_color_yn=ON\n",
     L"", L"ON", L"", L"", L""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_EQ(SettingsRead(c.file, true), 0);
    EXPECT_STREQ(In_cell_line_yn, c.cell_line);
    EXPECT_STREQ(In_line_color_yn, c.line_color);
    EXPECT_STREQ(In_line_width_yn, c.line_width);
    EXPECT_STREQ(In_cell_posh_yn, c.posh);
    EXPECT_STREQ(In_cell_posv_yn, c.posv);
  }
}

/* The shipped settings file reads back with every switch on. */
TEST(ParamGet, ShippedFile)
{
  // TV_SOURCE names the source tree. Without it the shipped file cannot be found and the test is
  // skipped.
  const char *root = getenv("TV_SOURCE");
  if (root == nullptr)
    GTEST_SKIP() << "TV_SOURCE not set";
  std::string path = std::string(root) + "/settings/TabvueHtml.ini";
  FILE *fp = fopen(path.c_str(), "rb");
  ASSERT_NE(fp, nullptr) << path;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, fp)) > 0)
    text.append(buf, n);
  fclose(fp);
  // Every byte must be below 0x80.
  for (unsigned char ch : text)
    ASSERT_LT(ch, 0x80) << "plain ASCII, readable in any locale";
  MsgReset();
  ASSERT_EQ(SettingsRead(text, true), 0);
  EXPECT_STREQ(In_html_version, L"5");
  EXPECT_STREQ(In_table_posh, L"");
  EXPECT_STREQ(In_table_outline, L"");
  // The entries after the first three are all switches, and the shipped file sets each one to
  // "ON".
  for (int i = 3; i < HTML_KEY_COUNT; i++)
    EXPECT_STREQ(html_keys[i].target, L"ON") << html_keys[i].name;
  // The same file also holds TimeLog, Locale and Evasion, read by the same ProfileGet call.
  EXPECT_EQ(TimeLog, 1);
  EXPECT_STREQ(Locale, L"");
  EXPECT_STREQ(Evasion, L"OFF");
  EXPECT_EQ(MsgCount, 0);
}

/* No settings file: the bare style-mode table. */
TEST_F(MakeHtml, NoSettingsFileThroughReader)
{
  // Without a settings file every key takes its default, which selects style mode with every
  // switch off. The bold cell is therefore written plain.
  ASSERT_EQ(SettingsRead("", false), 0);
  TableNew(1, 1);
  TextSet(Cell(0, 0), L"x");
  Cell(0, 0)->font_bold = 1;
  EXPECT_EQ(Convert(), L"<TABLE>\n<TR>\n<TD NOWRAP>x</TD>\n</TR>\n</TABLE>\n\n\n"
                       L"<style type=\"text/css\">\n<!--\ntd.tabvueC0 {}\n-->\n</style>\n");
}
