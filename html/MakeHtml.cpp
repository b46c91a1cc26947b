/*
** HTML table writer: reads the Param settings of tabvue-html, escapes
** cell texts, and writes the cell table as an HTML table in style mode
** (CSS classes and a style sheet) or attribute mode (BORDER, BGCOLOR).
*/
#include <stdlib.h>
#include <string.h>
#include <limits.h>

#include "MakeHtml.h"
#include "CalcCom.h"
#include "FileIo.h"
#include "MsgDisp.h"
#include "Result.h"
#include "RGBChar.h"

const char ProgTitle[] = "Tabvue Html変換 for Linux";
const wchar_t IniName[] = L"TabvueHtml.ini";

wchar_t In_html_version[HTML_PARAM_CAP] = L"5";   /* first char "5": style mode */
wchar_t In_table_posh[HTML_PARAM_CAP];            /* tag written before the table */
wchar_t In_table_outline[HTML_PARAM_CAP];         /* table border colour, style mode */
wchar_t In_line_color_yn[HTML_PARAM_CAP];         /* "ON": border colours */
wchar_t In_line_width_yn[HTML_PARAM_CAP];         /* "ON": border width */
wchar_t In_back_color_yn[HTML_PARAM_CAP];         /* "ON": cell backgrounds */
wchar_t In_font_color_yn[HTML_PARAM_CAP];         /* "ON": text colour */
wchar_t In_font_size_yn[HTML_PARAM_CAP];          /* "ON": text size */
wchar_t In_font_bold_yn[HTML_PARAM_CAP];          /* "ON": bold */
wchar_t In_font_underline_yn[HTML_PARAM_CAP];     /* "ON": underline */
wchar_t In_font_italic_yn[HTML_PARAM_CAP];        /* "ON": italic */
wchar_t In_font_strikethrough_yn[HTML_PARAM_CAP]; /* "ON": strike-out */
wchar_t In_cell_posh_yn[HTML_PARAM_CAP];          /* "ON": horizontal alignment */
wchar_t In_cell_posv_yn[HTML_PARAM_CAP];          /* "ON": vertical alignment */
wchar_t In_cell_line_yn[HTML_PARAM_CAP];          /* "ON": four lines per cell */
wchar_t In_link_yn[HTML_PARAM_CAP];               /* "ON": hyperlinks as anchors */
wchar_t In_back_style_yn[HTML_PARAM_CAP];         /* "ON": attribute mode's background also as a style */

/* ------------------------------------------------------------------ */
/* Settings                                                           */
/* ------------------------------------------------------------------ */

const HTML_KEY html_keys[] = {
  /* name                      default  target                    capacity */
  {L"htmlversion",             L"5",    In_html_version,          HTML_PARAM_CAP},
  {L"table_posh",              L"",     In_table_posh,            HTML_PARAM_CAP},
  {L"table_outline",           L"",     In_table_outline,         HTML_PARAM_CAP},
  {L"line_color_yn",           L"",     In_line_color_yn,         HTML_PARAM_CAP},
  {L"line_width_yn",           L"",     In_line_width_yn,         HTML_PARAM_CAP},
  {L"back_color_yn",           L"",     In_back_color_yn,         HTML_PARAM_CAP},
  {L"font_color_yn",           L"",     In_font_color_yn,         HTML_PARAM_CAP},
  {L"font_size_yn",            L"",     In_font_size_yn,          HTML_PARAM_CAP},
  {L"font_bold_yn",            L"",     In_font_bold_yn,          HTML_PARAM_CAP},
  {L"font_underline_yn",       L"",     In_font_underline_yn,     HTML_PARAM_CAP},
  {L"font_italic_yn",          L"",     In_font_italic_yn,        HTML_PARAM_CAP},
  {L"font_strikethrough_yn",   L"",     In_font_strikethrough_yn, HTML_PARAM_CAP},
  {L"cell_posh_yn",            L"",     In_cell_posh_yn,          HTML_PARAM_CAP},
  {L"cell_posv_yn",            L"",     In_cell_posv_yn,          HTML_PARAM_CAP},
  {L"cell_line_yn",            L"",     In_cell_line_yn,          HTML_PARAM_CAP},
  {L"link_yn",                 L"",     In_link_yn,               HTML_PARAM_CAP},
  {L"back_style_yn",           L"",     In_back_style_yn,         HTML_PARAM_CAP},
};
static_assert(sizeof(html_keys) / sizeof(html_keys[0]) == HTML_KEY_COUNT,
              "html_keys and HTML_KEY_COUNT differ");

/* Read the Param keys from the settings text the reader holds; a key
** that is missing (or no text at all) leaves its default. */
void ParamGet(void)
{
  for (const HTML_KEY &k : html_keys)
    GetProfileWrapp(PROF_LOOKUP, nullptr, L"Param", k.name, k.def,
                    k.target, k.cap);
}

/* ------------------------------------------------------------------ */
/* Escaping                                                           */
/* ------------------------------------------------------------------ */

typedef struct {
  wchar_t src;           /* character replaced */
  const wchar_t *repl;   /* its replacement */
  int len;               /* length of repl */
} CODECONV;

static const CODECONV codeconv[] = {
  /* source   replacement  length */
  {L'\n',     L"<BR>",     4},
  {L' ',      L"&nbsp;",   6},
  {L'"',      L"&quot;",   6},
  {L'&',      L"&amp;",    5},
  {L'<',      L"&lt;",     4},
  {L'>',      L"&gt;",     4},
};
static_assert(sizeof(codeconv) / sizeof(codeconv[0]) == 6,
              "six escapes");

enum { ESC_MAX = 6 };   /* longest replacement: one character grows sixfold */

/* The escape entry of c, or null when c stands as it is. */
static const CODECONV *CodeFind(wchar_t c)
{
  for (const CODECONV &e : codeconv)
    if (e.src == c)
      return &e;
  return NULL;
}

/* What a URL needs inside a double-quoted attribute; blanks and
** controls are percent-encoded besides, so that no browser drops them. */
static const CODECONV urlconv[] = {
  /* source   replacement  length */
  {L'&',      L"&amp;",    5},
  {L'"',      L"&quot;",   6},
  {L'<',      L"&lt;",     4},
  {L'>',      L"&gt;",     4},
};
enum { URL_ESCAPES = 4 };
static_assert(sizeof(urlconv) / sizeof(urlconv[0]) == URL_ESCAPES,
              "urlconv and URL_ESCAPES differ");

/* Length of the escaped form of text. */
static size_t EscLen(const wchar_t *text)
{
  size_t n = 0;
  for (const wchar_t *p = text; *p; p++) {
    const CODECONV *e = CodeFind(*p);
    n += e ? (size_t)e->len : 1;
  }
  return n;
}

/*
** Replace the text of dst by the escaped text of src.  A replacement
** that would not fit in dst->size characters is left out together with
** everything after it, so nothing is written past the buffer; MakeData
** grows dst beforehand so that this never happens there.
*/
void Cell_char_conv(CHAR_LEN src, CHAR_LEN *dst)
{
  size_t room, n = 0;

  if (dst->size <= 0 || dst->str == NULL)
    return;
  room = (size_t)dst->size;
  if (src.size > 0 && src.str != NULL) {
    for (const wchar_t *p = src.str; *p; p++) {
      const CODECONV *e = CodeFind(*p);
      size_t len = e ? (size_t)e->len : 1;
      if (n + len > room)
        break;
      if (e)
        wmemcpy(dst->str + n, e->repl, len);
      else
        dst->str[n] = *p;
      n += len;
    }
  }
  dst->str[n] = L'\0';
}

/* ------------------------------------------------------------------ */
/* Output string                                                      */
/* ------------------------------------------------------------------ */

/* out_data is appended to through Out; the first failure shows message
** 13 and sticks in Out.rc, so later appends do nothing. */
static CHAR_APP Out;   /* the appender over out_data while MakeData runs */

/* Append the text to out_data. */
static void Put(const wchar_t *text)
{
  CharAppCat(&Out, text);
}

/* Append v in decimal. */
static void PutInt(long long v)
{
  CharAppInt(&Out, v);
}

/* Append the colour text of color. */
static void PutColor(int color)
{
  wchar_t buf[RGB_CAP];

  RGBChar((uint32_t)color, buf);
  Put(buf);
}

/* ------------------------------------------------------------------ */
/* The writer                                                         */
/* ------------------------------------------------------------------ */

enum {                  /* switches, in the order of sw_src */
  SW_LINE_COLOR, SW_LINE_WIDTH, SW_BACK_COLOR, SW_FONT_COLOR, SW_FONT_SIZE,
  SW_BOLD, SW_UNDERLINE, SW_ITALIC, SW_STRIKE, SW_POSH, SW_POSV, SW_CELL_LINE,
  SW_LINK, SW_BACK_STYLE, SW_COUNT
};

static const wchar_t *const sw_src[] = {   /* setting of each SW_* switch */
  In_line_color_yn, In_line_width_yn, In_back_color_yn, In_font_color_yn,
  In_font_size_yn, In_font_bold_yn, In_font_underline_yn, In_font_italic_yn,
  In_font_strikethrough_yn, In_cell_posh_yn, In_cell_posv_yn, In_cell_line_yn,
  In_link_yn, In_back_style_yn,
};
static_assert(sizeof(sw_src) / sizeof(sw_src[0]) == SW_COUNT,
              "one setting per switch");

static int On[SW_COUNT];   /* 1 where the switch's value is exactly "ON" */
static int *font_attr;            /* distinct font sets, FF_COUNT ints each */
static int *cell_attr;            /* distinct cell sets, CS_COUNT ints each */
int font_attr_maxno;              /* last stored font set, -1 none */
int cell_attr_maxno;              /* last stored cell set, -1 none */
static int font_attr_no;          /* font class of the cell being written */
static int cell_attr_no;          /* cell class of the cell being written */
static int font_attr_alloc;       /* 1 while font_attr is allocated */
static int cell_attr_alloc;       /* 1 while cell_attr is allocated */
static int Style;          /* 1 style mode, 0 attribute mode */
static int First_kind;     /* top border kind of the first record */
static int First_color;    /* top border colour of the first record */

enum {                  /* flags of a font set, in this order */
  FF_COLOR, FF_SIZE, FF_BOLD, FF_ITALIC, FF_UNDERLINE, FF_STRIKE, FF_COUNT
};
enum { SIDES = SIDE_BOTTOM + 1 };   /* sides of a cell, SIDE_* order */

enum {                  /* values of a cell set */
  CS_BACK,              /* background colour */
  CS_LINE,              /* top line colour, white without one (table-wide lines) */
  CS_KIND,              /* LK_* kind of each side, SIDES values from here */
  CS_COLOR = CS_KIND + SIDES,   /* colour of each side, 0 where it has none */
  CS_COUNT = CS_COLOR + SIDES
};

enum { LK_NONE, LK_THIN, LK_THICK, LK_DOUBLE, LK_COUNT };   /* kinds of a side */

/* CSS of each side kind; the side's colour follows where colored is 1.
** A double line needs 3px to show two lines and the gap between them. */
static const struct { const wchar_t *css; int colored; } line_css[] = {
  /* css             colored */
  {L"none",          0},    /* LK_NONE */
  {L"1px solid ",    1},    /* LK_THIN */
  {L"2px solid ",    1},    /* LK_THICK */
  {L"3px double ",   1},    /* LK_DOUBLE */
};
static_assert(sizeof(line_css) / sizeof(line_css[0]) == LK_COUNT,
              "one CSS text per side kind");

static const wchar_t *const side_css[] = {   /* property of each SIDE_* */
  L"border-left:", L"border-right:", L"border-top:", L"border-bottom:",
};
static_assert(sizeof(side_css) / sizeof(side_css[0]) == SIDES,
              "one property per side");

enum { RGB_MASK = 0xFFFFFF };   /* the colour bits a colour text shows */

/* CSS declaration of each font-set flag.  Only the underline flag is
** ever set: colour and size go into a SPAN, bold, italic and strike-out
** into tags, in both modes. */
static const wchar_t *const cssparm[] = {
  L"color:", L"font-size:", L"font-weight:bold", L"font-style:italic",
  L" underline", L" line-through",
};
static_assert(sizeof(cssparm) / sizeof(cssparm[0]) == FF_COUNT,
              "one declaration per font flag");

/* Read the switches, the mode and the first record's top border.  With
** cell_line_yn on, the cells' own sides replace every table-wide line, so
** line_width_yn and line_color_yn are taken as off. */
static void SettingsTake(void)
{
  for (int i = 0; i < SW_COUNT; i++)
    On[i] = wcscmp(sw_src[i], L"ON") == 0;
  if (On[SW_CELL_LINE])
    On[SW_LINE_WIDTH] = On[SW_LINE_COLOR] = 0;
  Style = In_html_version[0] == L'5';
  First_kind = 0;                   /* a table without records has no border */
  First_color = 0;
  if (hyo != NULL && Row_no > 0 && Col_no > 0) {
    First_kind = hyo[0].line_width[SIDE_TOP];
    First_color = hyo[0].line_color[SIDE_TOP];
  }
}

/* Release the style tables; FreeArea reaches it through Writer_release. */
static void StyleTablesFree(void)
{
  if (font_attr_alloc == 1 && font_attr != NULL)
    free(font_attr);
  font_attr = NULL;
  font_attr_alloc = 0;
  if (cell_attr_alloc == 1 && cell_attr != NULL)
    free(cell_attr);
  cell_attr = NULL;
  cell_attr_alloc = 0;
}

enum { SIDES_ROOM = 140 };   /* a cell's four sides in CSS, colours included */

/*
** A rough size of the output: the cell texts, the fixed tags of every
** cell and row, and some room per formatting switch that is on (more
** for the sides that every cell carries in attribute mode).  It only
** saves copies; the appender grows beyond it when needed.
*/
static long long OutEstimate(long long n)
{
  long long est = 1000, per_cell = 17;   /* "\n<TD NOWRAP></TD>" */

  for (int i = 0; i < SW_COUNT; i++)
    per_cell += On[i] ? 12 : 0;
  if (On[SW_CELL_LINE] && !Style)
    per_cell += SIDES_ROOM;
  for (long long i = 0; i < n; i++)
    if (hyo[i].cell_str.size > 0)
      est += (long long)wcslen(hyo[i].cell_str.str);
  return est + n * per_cell + (long long)Row_no * 12;
}

/*
** Create out_wk_data and out_data and reserve room for the estimated
** output.  Returns RC_OK, or RC_NOMEM after the
** allocator's MSG_NOMEM with FreeArea called.
*/
static int StringsCreate(long long n)
{
  long long est;

  if (OutCreate() != RC_OK)
    return RC_NOMEM;
  CharAppOpen(&Out, &out_data);
  est = OutEstimate(n);
  if (est > OUT_START && est < INT_MAX / 2)
    CharLenAddAlloc(&out_data, (int)(est - OUT_START));   /* a miss is no failure */
  return RC_OK;
}

/* The table's border attributes in attribute mode. */
static void TableAttrs(void)
{
  if (On[SW_LINE_WIDTH]) {
    Put(L" BORDER CELLSPACING=");
    PutInt(First_kind);
  } else {
    Put(L" BORDER");
  }
  if (On[SW_LINE_COLOR]) {
    Put(L" BORDERCOLOR=");
    PutColor(First_color);
  }
}

/* The optional positioning tag and the table's start tag. */
static void TableStart(void)
{
  if (In_table_posh[0] != L'\0') {
    Put(L"<");
    Put(In_table_posh);
    Put(L">");
  }
  Put(L"<TABLE");
  if (!Style && On[SW_CELL_LINE])
    Put(L" STYLE=\"border-collapse:collapse\"");
  else if (!Style)
    TableAttrs();
  else if (On[SW_LINE_WIDTH] || On[SW_LINE_COLOR] || On[SW_CELL_LINE])
    Put(L" CLASS=\"tabvueT\"");
  Put(L">");
}

/*
** The cell sets are also found through an open-addressing index, so
** that a table with many distinct colours costs linear time: a slot
** holds a set's index plus one (0: empty).  There are at least twice
** as many slots as cells, so a probe always ends.  The stored sets are
** distinct, so the one found is also the first equal one.
*/
static int *Cell_index;          /* slots of the cell-set index */
static size_t Cell_index_mask;   /* slot count minus one, a power of two */

/* Allocate the index for n cells.  Returns RC_OK or RC_NOMEM (no message). */
static int CellIndexAlloc(long long n)
{
  size_t slots = 16;

  while (slots < (size_t)n * 2)
    slots <<= 1;
  Cell_index = (int *)calloc(slots, sizeof(int));
  if (Cell_index == NULL)
    return RC_NOMEM;
  Cell_index_mask = slots - 1;
  return RC_OK;
}

/* Release the index; it serves only while the rows are written. */
static void CellIndexFree(void)
{
  free(Cell_index);
  Cell_index = NULL;
}

enum : uint32_t {
  HASH_MUL = 0x9E3779B1u,   /* odd multiplier spreading each value */
  HASH_SHIFT = 15           /* folds the high bits into the slot bits */
};

/* Hash of the CS_COUNT values of a cell set; every value reaches the
** low bits that choose the slot. */
static uint32_t CellSetHash(const int *set)
{
  uint32_t h = 0;

  for (int v = 0; v < CS_COUNT; v++) {
    h = (h ^ (uint32_t)set[v]) * HASH_MUL;
    h ^= h >> HASH_SHIFT;
  }
  return h;
}

/* Index of the stored cell set equal to the candidate right after the
** stored ones; the candidate becomes a new set when none is equal. */
static int CellSetFind(void)
{
  const int *cand = cell_attr + (size_t)(cell_attr_maxno + 1) * CS_COUNT;
  uint32_t h = CellSetHash(cand);

  for (size_t i = h & Cell_index_mask;; i = (i + 1) & Cell_index_mask) {
    int slot = Cell_index[i];
    const int *set;
    if (slot == 0) {
      Cell_index[i] = cell_attr_maxno + 2;   /* the new set's index + 1 */
      return ++cell_attr_maxno;
    }
    set = cell_attr + (size_t)(slot - 1) * CS_COUNT;
    if (memcmp(set, cand, CS_COUNT * sizeof(int)) == 0)
      return slot - 1;
  }
}

/* Allocate both style tables, zero-filled, one set per cell, and the
** cell-set index.  Returns RC_OK or RC_NOMEM (no message). */
static int StyleTablesAlloc(long long n)
{
  size_t sets = n > 0 ? (size_t)n : 1;

  Writer_release = StyleTablesFree;
  font_attr = (int *)calloc(sets, FF_COUNT * sizeof(int));
  if (font_attr == NULL)
    return RC_NOMEM;
  font_attr_alloc = 1;
  cell_attr = (int *)calloc(sets, CS_COUNT * sizeof(int));
  if (cell_attr == NULL)
    return RC_NOMEM;
  cell_attr_alloc = 1;
  font_attr_maxno = -1;
  cell_attr_maxno = -1;
  return CellIndexAlloc(n);
}

/*
** Index of the first stored font set equal to the candidate stored right
** after them; the candidate is kept as a new set when none matches.  A
** plain search: with the one flag this writer sets there is at most one
** stored set.
*/
static int FontSetFind(void)
{
  const int *cand = font_attr + (size_t)(font_attr_maxno + 1) * FF_COUNT;

  for (int i = 0; i <= font_attr_maxno; i++)
    if (memcmp(font_attr + (size_t)i * FF_COUNT, cand,
               FF_COUNT * sizeof(int)) == 0)
      return i;
  return ++font_attr_maxno;
}

/* Font class of cell c into font_attr_no: -1 when no flag applies. */
static void FontClass(const CELL_DATA *c)
{
  int *cand = font_attr + (size_t)(font_attr_maxno + 1) * FF_COUNT;
  int any = 0;

  for (int f = 0; f < FF_COUNT; f++)
    cand[f] = 0;
  if (Style && On[SW_UNDERLINE] && c->font_underline != 0)
    cand[FF_UNDERLINE] = any = 1;
  font_attr_no = any ? FontSetFind() : -1;
}

/* LK_* kind of a side of line width kind width (0 none, 1 thin, 2 thick)
** and double flag dbl: none for a width of 0 or less whatever dbl says,
** double where dbl is set, thick for any width above 1. */
static int SideKind(int width, int dbl)
{
  if (width <= 0)
    return LK_NONE;
  if (dbl != 0)
    return LK_DOUBLE;
  return width == 1 ? LK_THIN : LK_THICK;
}

/*
** Line width kind of side s of cell c at row, col.  The driver outlines a
** merged area from its anchor on the area's edge cells, which leaves the
** anchor without its right and bottom lines when the area is wider or
** taller than one cell; the anchor, written alone, takes them from the
** area's last column and row.  A span reaching out of the table falls
** back on the anchor's own width.
*/
static int SideWidth(const CELL_DATA *c, int row, int col, int s)
{
  long long r = row, k = col;

  if (c->mrg_pos == 1 && s == SIDE_RIGHT)
    k += (long long)c->mrgh - 1;
  if (c->mrg_pos == 1 && s == SIDE_BOTTOM)
    r += (long long)c->mrgv - 1;
  if (r < row || k < col || r >= Row_no || k >= Col_no)
    return c->line_width[s];
  return hyo[(size_t)(Col_no * r + k)].line_width[s];
}

/* The four sides of cell c at row, col into the cell set: their LK_*
** kinds and colours, the colour 0 where a side has no line, so that
** cells that look alike get equal sets.  Colours and double lines are
** the cell's own (a merged anchor's stand for its whole area). */
static void SidesTake(const CELL_DATA *c, int row, int col, int *set)
{
  for (int s = 0; s < SIDES; s++) {
    int kind = SideKind(SideWidth(c, row, col, s), c->line_double[s]);
    set[CS_KIND + s] = kind;
    set[CS_COLOR + s] = kind == LK_NONE ? 0 : c->line_color[s] & RGB_MASK;
  }
}

/*
** Cell class of cell c at row, col into cell_attr_no.  Its set holds, in
** style mode with backgrounds on, the background and, without
** cell_line_yn, the top border colour (white where it has no top border);
** with cell_line_yn on, in both modes, its four sides.  Else all zero.
*/
static void CellClass(const CELL_DATA *c, int row, int col)
{
  int *cand = cell_attr + (size_t)(cell_attr_maxno + 1) * CS_COUNT;

  memset(cand, 0, CS_COUNT * sizeof(int));
  if (Style && On[SW_BACK_COLOR])
    cand[CS_BACK] = c->back_color;
  if (Style && On[SW_BACK_COLOR] && !On[SW_CELL_LINE])
    cand[CS_LINE] = c->line_width[SIDE_TOP] == 0 ? 0xFFFFFF
                                                 : c->line_color[SIDE_TOP];
  if (On[SW_CELL_LINE])
    SidesTake(c, row, col, cand);
  cell_attr_no = CellSetFind();
}

/* The four sides of a cell set as CSS declarations joined by ";",
** left, right, top, bottom. */
static void SidesPut(const int *set)
{
  for (int s = 0; s < SIDES; s++) {
    int kind = set[CS_KIND + s];
    if (s > 0)
      Put(L";");
    Put(side_css[s]);
    Put(line_css[kind].css);
    if (line_css[kind].colored)
      PutColor(set[CS_COLOR + s]);
  }
}

/* The cell's class in style mode; BGCOLOR and the STYLE of its four
** sides in attribute mode; each only when its switch is on.  With
** back_style_yn the STYLE also holds the background, which sites that
** keep style attributes but drop BGCOLOR (Redmine's sanitizer) show. */
static void CellLook(const CELL_DATA *c)
{
  int back_style = !Style && On[SW_BACK_COLOR] && On[SW_BACK_STYLE];

  if (Style && (On[SW_BACK_COLOR] || On[SW_CELL_LINE])) {
    Put(L" class=\"tabvueC");
    PutInt(cell_attr_no);
    Put(L"\"");
  }
  if (!Style && On[SW_BACK_COLOR]) {
    Put(L" BGCOLOR=");
    PutColor(c->back_color);
  }
  if (!Style && (On[SW_CELL_LINE] || back_style)) {
    Put(L" STYLE=\"");
    if (back_style) {
      Put(L"background-color:");
      PutColor(c->back_color);
    }
    if (back_style && On[SW_CELL_LINE])
      Put(L";");
    if (On[SW_CELL_LINE])
      SidesPut(cell_attr + (size_t)cell_attr_no * CS_COUNT);
    Put(L"\"");
  }
}

/* "<TD" with its spans, NOWRAP, vertical alignment, background and
** sides. */
static void CellTag(const CELL_DATA *c)
{
  Put(L"\n<TD");
  if (c->mrg_pos == 1) {
    if (c->mrgh > 1) {
      Put(L" COLSPAN=");
      PutInt(c->mrgh);
    }
    if (c->mrgv > 1) {
      Put(L" ROWSPAN=");
      PutInt(c->mrgv);
    }
  }
  Put(L" NOWRAP");
  if (On[SW_POSV]) {
    if (c->posv == 1)
      Put(L" VALIGN=\"TOP\"");
    else if (c->posv == 3)
      Put(L" VALIGN=\"BOTTOM\"");
  }
  CellLook(c);
  Put(L">");
}

/* The n characters at text, escaped as cell text, onto the output. */
static void EscPut(const wchar_t *text, size_t n)
{
  for (size_t i = 0; i < n; i++) {
    const CODECONV *e = CodeFind(text[i]);
    CharAppPut(&Out, e ? e->repl : &text[i], e ? (size_t)e->len : 1);
  }
}

/* url as the value of a double-quoted attribute, onto the output. */
static void UrlPut(const wchar_t *url)
{
  wchar_t pct[4];

  for (const wchar_t *p = url; *p != L'\0'; p++) {
    const CODECONV *e = NULL;
    for (const CODECONV &u : urlconv)
      if (u.src == *p)
        e = &u;
    if (e != NULL) {
      CharAppPut(&Out, e->repl, (size_t)e->len);
    } else if (*p <= L' ' || *p == 0x7F) {
      swprintf(pct, 4, L"%%%02X", (unsigned)*p);
      CharAppPut(&Out, pct, 3);
    } else {
      CharAppPut(&Out, p, 1);
    }
  }
}

/*
** The text of cell c with its hyperlinks: each allowed link is an anchor
** with its URL around exactly its characters, every character escaped
** as cell text.  A link out of order or outside the text is written as
** text; so is one whose scheme is not allowed.
*/
static void CellLinked(const CELL_DATA *c)
{
  const wchar_t *t = c->cell_str.str;
  size_t len = wcslen(t), at = 0;

  for (int i = 0; i < c->link_no; i++) {
    const CELL_LINK *l = &c->links[i];
    if (l->start < (int)at || l->len <= 0 || (size_t)l->start + (size_t)l->len > len
        || !LinkAllowed(l->url))
      continue;
    EscPut(t + at, (size_t)l->start - at);
    Put(L"<A HREF=\"");
    UrlPut(l->url);
    Put(L"\">");
    EscPut(t + l->start, (size_t)l->len);
    Put(L"</A>");
    at = (size_t)l->start + (size_t)l->len;
  }
  EscPut(t + at, len - at);
}

/* Escape the cell's text into out_wk_data, grown first so that the
** whole text fits, and append it. */
static void CellText(const CELL_DATA *c)
{
  size_t need;

  if (c->cell_str.size <= 0 || Out.rc != RC_OK)
    return;
  if (On[SW_LINK] && c->link_no > 0) {
    CellLinked(c);
    return;
  }
  need = EscLen(c->cell_str.str);
  if (need > (size_t)out_wk_data.size) {
    out_wk_data.str[0] = L'\0';               /* nothing worth copying */
    if (need > (size_t)INT32_MAX
        || CharLenAddAlloc(&out_wk_data, (int)(need - out_wk_data.size)) != RC_OK) {
      MessageDisp(MSG_MEMOP);
      Out.rc = RC_NOMEM;
      return;
    }
  }
  Cell_char_conv(c->cell_str, &out_wk_data);
  CharAppPut(&Out, out_wk_data.str, need);
}

/* Horizontal alignments that open a paragraph, and its start tag. */
static const struct { int64_t posh; const wchar_t *tag; } posh_tags[] = {
  /* posh  tag */
  {1,      L"<P ALIGN=\"LEFT\""},
  {3,      L"<P ALIGN=\"RIGHT\""},
  {2,      L"<P ALIGN=\"CENTER\""},
};

/* Font tags in opening order; they close in the reverse order. */
enum { FT_BOLD, FT_UNDERLINE, FT_ITALIC, FT_STRIKE, FT_COUNT };
static const struct { const wchar_t *open, *close; } font_tags[] = {
  /* opening  closing */
  {L"<B>",    L"</B>"},
  {L"<U>",    L"</U>"},
  {L"<I>",    L"</I>"},
  {L"<S>",    L"</S>"},
};
static_assert(sizeof(font_tags) / sizeof(font_tags[0]) == FT_COUNT,
              "one pair of tags per font tag");

/* Does cell c open a SPAN for its colour or size? */
static int SpanOpens(const CELL_DATA *c)
{
  return On[SW_FONT_COLOR] || (On[SW_FONT_SIZE] && c->font_size != 0);
}

/* "<SPAN STYLE=...>" with the cell's size and colour. */
static void SpanOpen(const CELL_DATA *c)
{
  Put(L"<SPAN STYLE=\"");
  if (On[SW_FONT_SIZE] && c->font_size != 0) {
    Put(L"FONT-SIZE:");
    PutInt(c->font_size);
    Put(L"pt");
  }
  Put(L";");
  if (On[SW_FONT_COLOR]) {
    Put(L"COLOR:");
    PutColor(c->font_color);
  }
  Put(L"\">");
}

/* The paragraph tag of cell c's horizontal alignment, a number cell
** right-aligned first; returns 1 when one was written. */
static int AlignOpen(CELL_DATA *c)
{
  NumAlign(c);
  for (const auto &p : posh_tags)
    if (c->posh == p.posh) {
      Put(p.tag);
      return 1;
    }
  return 0;
}

/*
** The paragraph of cell c: "<P ALIGN=...>" for its horizontal alignment
** (a number cell right-aligned first) and its font class.  Returns 1
** when a paragraph was opened.
*/
static int ParaOpen(CELL_DATA *c)
{
  int para = On[SW_POSH] && AlignOpen(c);

  if (font_attr_no >= 0) {
    if (!para)
      Put(L"<P");
    para = 1;
    Put(L" class=\"tabvueF");
    PutInt(font_attr_no);
    Put(L"\"");
  }
  if (para)
    Put(L">");
  return para;
}

/* The font tags that apply to cell c, in opening order. */
static void FontTags(const CELL_DATA *c, int *ft)
{
  ft[FT_BOLD] = On[SW_BOLD] && c->font_bold;
  ft[FT_UNDERLINE] = On[SW_UNDERLINE] && c->font_underline != 0 && !Style;
  ft[FT_ITALIC] = On[SW_ITALIC] && c->font_italic;
  ft[FT_STRIKE] = On[SW_STRIKE] && c->font_strikethrough != 0;
}

/*
** The content of cell c: span, paragraph, font tags, text, and their
** closing tags in reverse order, then "</TD>".
*/
static void CellBody(CELL_DATA *c)
{
  int span = SpanOpens(c);
  int para, ft[FT_COUNT];

  if (span)
    SpanOpen(c);
  para = ParaOpen(c);
  FontTags(c, ft);
  for (int i = 0; i < FT_COUNT; i++)
    if (ft[i])
      Put(font_tags[i].open);
  CellText(c);
  for (int i = FT_COUNT - 1; i >= 0; i--)
    if (ft[i])
      Put(font_tags[i].close);
  if (para)
    Put(L"</P>");
  if (span)
    Put(L"</SPAN>");
  Put(L"</TD>");
}

/* One row: its style sets for every cell, and the written cells. */
static void RowWrite(int row)
{
  Put(L"\n<TR>");
  for (int col = 0; hyo != NULL && col < Col_no && Out.rc == RC_OK; col++) {
    CELL_DATA *c = &hyo[(size_t)Col_no * row + col];
    FontClass(c);
    CellClass(c, row, col);
    if (c->mrg_pos > 1)
      continue;                 /* covered by a merged area */
    CellTag(c);
    CellBody(c);
  }
  Put(L"\n</TR>");
}

/* The rule of the table: collapsed borders with cell_line_yn on, else
** the table border's width, colour and "solid" when either is on. */
static void TableRule(void)
{
  if (On[SW_CELL_LINE]) {
    Put(L"table.tabvueT {border-collapse:collapse}\n");
    return;
  }
  if (!On[SW_LINE_WIDTH] && !On[SW_LINE_COLOR])
    return;
  Put(L"table.tabvueT, td.tabvueT, th.tabvueT { border: ");
  if (On[SW_LINE_WIDTH]) {
    PutInt(First_kind);
    Put(L"px ");
  }
  if (On[SW_LINE_COLOR]) {
    if (In_table_outline[0] != L'\0')
      Put(In_table_outline);
    else
      PutColor(First_color);
    Put(L" ");
  }
  Put(L"solid}\n");
}

/* The rule of font set i: its declarations separated by ";", underline
** and strike-out joined under one "text-decoration:"; a set without
** declarations leaves its rule open. */
static void FontRule(int i)
{
  const int *set = font_attr + (size_t)i * FF_COUNT;
  int written = 0, deco = 0;

  Put(L"p.tabvueF");
  PutInt(i);
  Put(L" {");
  for (int f = 0; f < FF_COUNT; f++) {
    int is_deco = f == FF_UNDERLINE || f == FF_STRIKE;
    if (!set[f])
      continue;
    if (written && !(is_deco && deco))
      Put(L";");
    if (is_deco && !deco) {
      Put(L"text-decoration:");
      deco = 1;
    }
    Put(cssparm[f]);
    written = 1;
  }
  if (written)
    Put(L"}\n");
}

/* One rule per font set. */
static void FontRules(void)
{
  for (int i = 0; i <= font_attr_maxno; i++)
    FontRule(i);
}

/* " border: " with the table's width and colour of a cell's border. */
static void CellBorder(int color)
{
  Put(L" border: ");
  if (On[SW_LINE_WIDTH]) {
    PutInt(First_kind);
    Put(L"px ");
  }
  if (On[SW_LINE_COLOR]) {
    PutColor(color);
    Put(L" ");
  }
  Put(L"solid");
}

/* The rule of cell set i: background, then either border width and
** colour or the four sides (cell_line_yn), joined by ";". */
static void CellRule(int i)
{
  const int *set = cell_attr + (size_t)i * CS_COUNT;

  Put(L"td.tabvueC");
  PutInt(i);
  Put(L" {");
  if (On[SW_BACK_COLOR]) {
    Put(L"background-color:");
    PutColor(set[CS_BACK]);
  }
  if (On[SW_BACK_COLOR] && (On[SW_LINE_WIDTH] || On[SW_LINE_COLOR] || On[SW_CELL_LINE]))
    Put(L";");
  if (On[SW_LINE_WIDTH] || On[SW_LINE_COLOR])
    CellBorder(set[CS_LINE]);
  if (On[SW_CELL_LINE])
    SidesPut(set);
  Put(L"}\n");
}

/* One rule per cell set. */
static void CellRules(void)
{
  for (int i = 0; i <= cell_attr_maxno; i++)
    CellRule(i);
}

/* The style sheet that follows the table in style mode. */
static void StyleSheet(void)
{
  Put(L"\n\n\n<style type=\"text/css\">\n<!--\n");
  TableRule();
  FontRules();
  CellRules();
  Put(L"-->\n</style>\n");
}

/*
** Write the cell table hyo as an HTML table into out_data: style mode
** when htmlversion begins with "5", attribute mode otherwise.  Returns
** RC_OK, or RC_NOMEM when memory ran out (MSG_NOMEM or MSG_MEMOP shown
** by then, except
** for the style tables); what was written stays in out_data.
*/
int MakeData(void)
{
  long long n = (hyo != NULL && Row_no > 0 && Col_no > 0)
                    ? (long long)Row_no * Col_no : 0;
  int rc, rows;

  StyleTablesFree();             /* what an earlier run left */
  SettingsTake();
  SpanSet();
  if ((rc = StringsCreate(n)) != RC_OK)
    return rc;
  TableStart();
  if (Out.rc != RC_OK)
    return Out.rc;
  if ((rc = StyleTablesAlloc(n)) != RC_OK)
    return rc;
  rows = (n > 0 || Col_no == 0) ? Row_no : 0;   /* rows without cells still get TR */
  for (int row = 0; row < rows && Out.rc == RC_OK; row++)
    RowWrite(row);
  CellIndexFree();
  Put(L"\n</TABLE>");
  if (Style)
    StyleSheet();
  return Out.rc;
}
