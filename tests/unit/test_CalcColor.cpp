/*
** Unit tests of the colour module's parts that need no Office: which
** number format codes name a colour, and the looks read from Calc's
** HTML export.  The Office parts are tested end to end against Calc.
*/
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "CalcColor.h"

// Codes that name a colour return NFC_SIGN, whether the name is upper or lower case, a palette
// number or a localised name, and in any section. A colour after a condition such as [>100]
// returns NFC_VALUE. Brackets for currency, elapsed time, calendar or numerals, a condition alone,
// and brackets inside quotes or after a backslash return NFC_NONE. An unclosed "[RED" still counts
// as a colour.
TEST(FormatColorKind, Codes)
{
  struct { const char *id; const char16_t *code; int kind; } cases[] = {
    {"general", u"General", NFC_NONE},
    {"thousands", u"#,##0", NFC_NONE},
    {"negative-red", u"#,##0;[RED]-#,##0", NFC_SIGN},
    {"lower-case", u"0;[red]-0", NFC_SIGN},
    {"text-section", u"0;-0;0;[BLUE]@", NFC_SIGN},
    {"palette", u"[COLOR12]0.0", NFC_SIGN},
    {"localised-name", u"0;[ROT]-0", NFC_SIGN},
    {"currency", u"[$\u00a5-411]#,##0", NFC_NONE},
    {"currency-and-red", u"[$\u00a5-411]#,##0;[RED]-[$\u00a5-411]#,##0", NFC_SIGN},
    {"elapsed-time", u"[HH]:MM:SS", NFC_NONE},
    {"elapsed-minutes", u"[mm]:ss", NFC_NONE},
    {"calendar", u"[~gengou]GGGE/M/D", NFC_NONE},
    {"native-numerals", u"[NatNum1]0;[DBNum2]0", NFC_NONE},
    {"condition-only", u"[>100]0.0;0", NFC_NONE},
    {"condition-and-colour", u"[>100][GREEN]0;[<0][RED]-0;0", NFC_VALUE},
    {"quoted-bracket", u"0\" [RED]\"", NFC_NONE},
    {"escaped-bracket", u"0\\[RED]", NFC_NONE},
    {"unclosed", u"0;[RED", NFC_SIGN},
    {"empty", u"", NFC_NONE},
  };
  for (auto &c : cases) {
    // The copy supplies both the pointer and the length that FormatColorKind takes; the empty case
    // passes a length of 0.
    std::u16string s(c.code);
    EXPECT_EQ(FormatColorKind(s.data(), s.size()), c.kind) << c.id;
  }
}

/* Looks of a rows x cols table read from html, as text per cell:
** "-" not seen, else font/back colours and the flags that are set. */
static std::string LooksOf(const char *html, int rows, int cols)
{
  // Room for 16 records, so no case may ask for more than rows x cols = 16; the largest here is 3
  // x 3.
  CELL_LOOK looks[16];
  std::string out;
  // The longest text is two six-digit colours, a slash and four flag letters, which fits easily in
  // 64 bytes.
  char one[64];

  // Cells that the html never reaches must come back with seen cleared, because the expected
  // strings show them as "-".
  HtmlLooks(html, strlen(html), rows, cols, looks);
  for (int i = 0; i < rows * cols; i++) {
    const CELL_LOOK *l = &looks[i];
    if (!l->seen)
      snprintf(one, sizeof one, "-");
    else
      snprintf(one, sizeof one, "%06x/%06x%s%s%s%s", l->font_color, l->back_color,
               l->bold ? "b" : "", l->italic ? "i" : "", l->underline ? "u" : "",
               l->strike ? "s" : "");
    // Cells are separated by single spaces, with no space before the first cell.
    out += (i ? " " : "") + std::string(one);
  }
  return out;
}

// In spans-and-covered, the 2 x 2 span at (0,0) covers (0,1), (1,0) and (1,1), so "b" lands in
// (0,2) and "c" in (1,2). In huge-spans the first span fills the whole 2 x 2 request, so every
// later cell falls outside it.
TEST(HtmlLooks, Tables)
{
  // rows and cols give the size of the wanted table, which can be smaller or larger than the html
  // table.
  struct { const char *id; const char *html; int rows, cols; const char *want; } cases[] = {
    {"plain-and-styled",
     "<table><tr><td height=\"18\" align=\"right\" sdval=\"1\">1</td>"
     "<td bgcolor=\"#FFCCCC\"><font color=\"#CC0000\">50</font></td></tr></table>",
     1, 2, "000000/ffffff cc0000/ffcccc"},
    {"every-tag",
     "<table><tr><td><i><u><s><b><font face=\"x\" color=\"#0000FF\">t</font></b></s></u></i>"
     "</td></tr></table>", 1, 1, "0000ff/ffffffbius"},
    {"spans-and-covered",
     "<table><tr><td colspan=2 rowspan=2 bgcolor=\"#010203\">a</td><td>b</td></tr>"
     "<tr><td bgcolor=#0A0B0C>c</td></tr><tr><td>d</td><td>e</td><td>f</td></tr></table>",
     3, 3, "000000/010203 - 000000/ffffff - - 000000/0a0b0c 000000/ffffff 000000/ffffff "
     "000000/ffffff"},
    {"wider-and-longer-than-wanted",
     "<table><tr><td>a</td><td bgcolor=\"#123456\">mark</td></tr><tr><td>m</td></tr></table>",
     1, 1, "000000/ffffff"},
    {"short-table", "<table><tr><td>a</td></tr></table>", 2, 1, "000000/ffffff -"},
    {"bad-colours",
     "<table><tr><td bgcolor=\"#GGGGGG\"><font color=\"red\">x</font></td>"
     "<td bgcolor=\"#12345\">y</td></tr></table>", 1, 2, "000000/ffffff 000000/ffffff"},
    {"second-table-ignored",
     "<p><br></p><table><tr><td>a</td></tr></table><table><tr><td bgcolor=\"#111111\">b"
     "</td></tr></table>", 2, 1, "000000/ffffff -"},
    {"no-table", "<html><body>nothing</body></html>", 1, 1, "-"},
    {"cut-off", "<table><tr><td bgcolor=\"#FFFF00\"", 1, 1, "-"},
    {"br-is-no-bold", "<table><tr><td>a<br>b</td></tr></table>", 1, 1, "000000/ffffff"},
    {"huge-spans",
     "<table><tr><td colspan=9999999 rowspan=9999999>a</td><td colspan=9999999>b</td>"
     "<td colspan=9999999>c</td></tr><tr><td>d</td></tr></table>", 2, 2, "000000/ffffff - - -"},
    {"attribute-at-the-end", "<table><tr><td bgcolor=>x</td><td><font color=\"#", 1, 2,
     "000000/ffffff 000000/ffffff"},
  };
  for (auto &c : cases)
    EXPECT_EQ(LooksOf(c.html, c.rows, c.cols), c.want) << c.id;
}
