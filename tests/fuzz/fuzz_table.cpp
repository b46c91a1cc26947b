/*
** Fuzz target: random cell tables built in memory, with random settings
** of one writer (HTML or Wiki, chosen when built), through the driver's
** border and merge steps and the writer, checking what must always hold.
*/
#include <fuzzer/FuzzedDataProvider.h>
#include <algorithm>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "CalcCom.h"
#include "CalcGet.h"
#include "MsgDisp.h"
#include "MsgRecord.h"
#include "Result.h"
#include "Writer.h"
#include "FuzzSupport.h"
#ifdef TV_FUZZ_WIKI
#include "MakeWiki.h"
#else
#include "MakeHtml.h"
#endif

enum {
  SIDE_SMALL = 6,      /* most tables have at most this many rows and columns */
  SIDE_MAX = 40,       /* one in BIG_ODDS up to this many, ... */
  CELLS_MAX = 48,      /* ... in at most this many cells: the corpus drifts
                          towards the biggest tables, whose markup would
                          otherwise set the pace of a long campaign */
  BIG_ODDS = 32,
  TEXT_SHORT = 16,     /* bytes of the random part of a cell text */
  TEXT_LONG = 1500,    /* characters of a long cell text at most: past the
                          writers' starting room (OUT_START), so they grow */
  LONG_ODDS = 64,      /* one text of the last kind in this many is long */
  PIECES_MAX = 4,      /* pieces of a setting value */
  LINKS_MAX = 3,       /* links on a cell text at most */
  LINK_ODDS = 4,       /* one text in this many gets links */
  FILL_ODDS = 64,      /* one value in this many fills all its room (a
                          filled per-cell value multiplies the markup) */
  LOOKS = 4,           /* formatting records the cells choose from */
  AREA_OPS = 6         /* merged areas and breakages per table */
};

/* Starts every written cell text of a marked table; never made by the
** random texts and values, nor by a "%c" of any number they hold. */
static const wchar_t MARK = 0xE000;
static const wchar_t MARK_TEXT[] = {MARK, L'\0'};

enum { ANSWER_NO = MSG_RESPONSE_OK + 1 };   /* any answer but OK declines */

/* Values the writers test settings for; other values are random. */
static const wchar_t *const Words[] = {
  L"", L"ON", L"5", L"right", L"all", L"@", L"OFF",
};

/* Pieces of markup values: placeholder tokens and markup characters. */
static const wchar_t *const Tokens[] = {
  L"%d", L"%c", L"%s", L"%x", L"%%", L"%", L"@", L"|", L"||", L"!",
  L"{|", L"|}", L"^", L"<td>", L"'''", L"%u", L"%a", L"%t", L"[[", L"]]",
  L"%m", L"%h", L"%v", L"%n", L"px", L"<notextile>", L"pass:c[",
};

/* Link addresses: the schemes the writers allow and refuse (as a
** browser reads them), and characters a dialect must not see raw. */
static const wchar_t *const Urls[] = {
  L"http://a/b?x=1&y=2", L"HTTPS://a/\"<x>'", L"ftp://f/ p\t", L"MailTo:m@x",
  L"rel/p (1).html#x", L"//host/x", L"javascript:alert(1)", L" \x01java\tscript:x",
  L"data:text/html,x", L"file:///etc/passwd", L"", L"a]]|b>c%[",
};

/* The addresses of Urls that no output may hold: a link to them is its
** text alone.  (No cell text or setting value holds them either.) */
static const wchar_t *const Refused[] = {
  L"javascript:alert(1)", L"data:text/html,x", L"file:///etc/passwd",
};

/* Pieces mixed into cell texts: line breaks, characters that need
** escaping, a tab and markup characters. */
static const wchar_t *const Specials[] = {
  L"\n", L"\r\n", L"\r", L"%", L"%d", L"%%", L"<", L">", L"&", L"\"", L" ",
  L"|", L"||", L"!", L"\t", L"'",
};

template <typename T, size_t N>
static const T &Pick(FuzzedDataProvider &fdp, const T (&table)[N])
{
  return table[fdp.ConsumeIntegralInRange<size_t>(0, N - 1)];
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
  (void)argc;
  (void)argv;
  setlocale(LC_ALL, "C.UTF-8");
  return 0;
}

/* The driver's other stages are never reached from here. */
int CalcAcc(void)
{
  abort();
}

int ClipWrite(wchar_t *text)
{
  (void)text;
  abort();
}

/* ------------------------------------------------------------------ */
/* Settings                                                           */
/* ------------------------------------------------------------------ */

/* A text being built in a buffer of fixed room. */
typedef struct {
  wchar_t *s;       /* the buffer, always terminated */
  size_t len;       /* characters held */
  size_t cap;       /* room, terminator included */
} TEXT;

/* Append text as far as it fits. */
FUZZ_PLAIN static void Put(TEXT *t, const wchar_t *text)
{
  size_t n = wcsnlen(text, t->cap - 1 - t->len);

  wmemcpy(t->s + t->len, text, n);
  t->len += n;
  t->s[t->len] = L'\0';
}

/* Append random text of up to TEXT_SHORT bytes, MARK left out. */
FUZZ_PLAIN static void RandomPut(FuzzedDataProvider &fdp, TEXT *t)
{
  uint8_t bytes[TEXT_SHORT];
  wchar_t w[TEXT_SHORT + 1];
  size_t n = fdp.ConsumeData(bytes, fdp.ConsumeIntegralInRange<size_t>(0, TEXT_SHORT));

  FuzzWideTo(bytes, n, w);
  for (wchar_t *c = w; *c != L'\0'; c++)
    if (*c == MARK)
      *c = L'?';
  Put(t, w);
}

/* Repeat the text from its start until it holds upto - 1 characters or
** fills its room. */
FUZZ_PLAIN static void Repeat(TEXT *t, size_t upto)
{
  size_t n = t->len, end = std::min(upto, t->cap);

  while (n > 0 && t->len + 1 < end) {     /* the text over and over */
    size_t k = std::min(n, end - 1 - t->len);
    wmemcpy(t->s + t->len, t->s, k);
    t->len += k;
  }
  t->s[t->len] = L'\0';
}

/* Every line end in text made a blank. */
FUZZ_PLAIN static void LineEndsBlank(wchar_t *text)
{
  for (wchar_t *c = wcspbrk(text, L"\r\n"); c != NULL; c = wcspbrk(c + 1, L"\r\n"))
    *c = L' ';
}

/*
** A setting value as the reader delivers one: a word, or pieces of
** tokens and random text; now and then filling all its room.  It holds
** no line end, since a value ends at one, and is cut to cap - 1.
*/
static void ValueTake(FuzzedDataProvider &fdp, wchar_t *out, int cap)
{
  TEXT v = {out, 0, (size_t)cap};
  int pieces = fdp.ConsumeBool() ? 0 : fdp.ConsumeIntegralInRange<int>(1, PIECES_MAX);

  out[0] = L'\0';
  Put(&v, Pick(fdp, Words));
  for (int i = 0; i < pieces; i++) {
    if (fdp.ConsumeBool())
      Put(&v, Pick(fdp, Tokens));
    else
      RandomPut(fdp, &v);
  }
  if (pieces > 0 && fdp.ConsumeIntegralInRange<int>(0, FILL_ODDS - 1) == 0)
    Repeat(&v, v.cap);
  LineEndsBlank(out);
}

#ifdef TV_FUZZ_WIKI
/* Every Wiki key, the replacement entries (in use up to the first empty
** match text, as the reader counts them) and the control character. */
static void WriterSettings(FuzzedDataProvider &fdp)
{
  ValueTake(fdp, In_cntl_char, WIKI_CNTL_CAP);
  for (const WIKI_KEY &k : wiki_keys) {
    memset(k.parm, 0, sizeof *k.parm);
    ValueTake(fdp, k.parm->text, k.capacity);
  }
  In_code_chenge_no = WIKI_CHENGE_MAX;
  for (int i = 0; i < WIKI_CHENGE_MAX; i++) {
    for (const CHENGE_KEY &ck : chenge_keys) {
      memset(&ck.parms[i], 0, sizeof ck.parms[i]);
      ValueTake(fdp, ck.parms[i].text, WIKI_PARAM_CAP);
    }
    if (In_code_chenge_no == WIKI_CHENGE_MAX && In_code_chenge_m_wik[i].text[0] == L'\0')
      In_code_chenge_no = i;
  }
}
#else
/* Every HTML key. */
static void WriterSettings(FuzzedDataProvider &fdp)
{
  for (const HTML_KEY &k : html_keys)
    ValueTake(fdp, k.target, k.cap);
}
#endif

/* The writer's settings and the converter's own. */
static void SettingsTake(FuzzedDataProvider &fdp)
{
  WriterSettings(fdp);
  ValueTake(fdp, In_shown_text, CONV_PARAM_CAP);
  ValueTake(fdp, In_no_wait, CONV_PARAM_CAP);
}

/* ------------------------------------------------------------------ */
/* The table                                                          */
/* ------------------------------------------------------------------ */

/* Is the area inside the table and no cell of it merged yet? */
static int AreaFree(int r0, int c0, int r1, int c1)
{
  if (r1 >= Row_no || c1 >= Col_no)
    return 0;
  for (int m = r0; m <= r1; m++)
    for (int l = c0; l <= c1; l++)
      if (hyo[(long long)Col_no * m + l].mrg_pos != 0)
        return 0;
  return 1;
}

/* A rectangle inside the table: its first corner, then its last. */
static void RectTake(FuzzedDataProvider &fdp, int *rect)
{
  rect[MA_ROW0] = fdp.ConsumeIntegralInRange<int>(0, Row_no - 1);
  rect[MA_COL0] = fdp.ConsumeIntegralInRange<int>(0, Col_no - 1);
  rect[MA_ROW1] = fdp.ConsumeIntegralInRange<int>(rect[MA_ROW0], Row_no - 1);
  rect[MA_COL1] = fdp.ConsumeIntegralInRange<int>(rect[MA_COL0], Col_no - 1);
}

/* A random cell of the table. */
static CELL_DATA *CellTake(FuzzedDataProvider &fdp)
{
  return &hyo[fdp.ConsumeIntegralInRange<long long>(0, (long long)Row_no * Col_no - 1)];
}

enum {                    /* what one area step does */
  AREA_GOOD,              /* a free area of two or more cells, as captured */
  AREA_OVERLAP,           /* any area, over whatever was merged before */
  AREA_BOUNDS,            /* an anchor whose bounds may lie outside, below
                             zero or be inverted */
  AREA_ELSEWHERE,         /* an anchor whose area lies inside but elsewhere */
  AREA_STRAY,             /* a cell with any position code and origin */
  AREA_KINDS
};

/* An area as captured (kind AREA_GOOD: free, two cells or more) or
** over what was merged before (AREA_OVERLAP).  Returns 1 for an
** overlap. */
static int AreaMark(FuzzedDataProvider &fdp, int kind)
{
  int a[4];

  RectTake(fdp, a);
  if (kind == AREA_OVERLAP
      || (AreaFree(a[MA_ROW0], a[MA_COL0], a[MA_ROW1], a[MA_COL1])
          && (a[MA_ROW0] != a[MA_ROW1] || a[MA_COL0] != a[MA_COL1])))
    FuzzAreaMark(a[MA_ROW0], a[MA_COL0], a[MA_ROW1], a[MA_COL1]);
  return kind == AREA_OVERLAP;
}

/* One area step; returns 1 when it left the table other than captured. */
static int AreaStep(FuzzedDataProvider &fdp, int kind)
{
  CELL_DATA *c;

  if (kind == AREA_GOOD || kind == AREA_OVERLAP)
    return AreaMark(fdp, kind);
  c = CellTake(fdp);
  if (kind == AREA_STRAY) {
    c->mrg_pos = fdp.ConsumeIntegralInRange<int>(-2, 12);
    c->mrg_origin = fdp.ConsumeIntegral<int>();
    return 1;
  }
  c->mrg_pos = 1;
  if (kind == AREA_ELSEWHERE) {
    RectTake(fdp, c->mrg_area);
    return 1;
  }
  for (int k = MA_COL0; k <= MA_ROW1; k++)
    c->mrg_area[k] = fdp.ConsumeIntegralInRange<int>(-2, (k <= MA_COL1 ? Col_no : Row_no) + 1);
  return 1;
}

/* The merged areas: mostly as captured, sometimes broken.  Returns 1
** when the table was left other than captured. */
static int AreasTake(FuzzedDataProvider &fdp)
{
  int broken = 0, steps = fdp.ConsumeIntegralInRange<int>(0, AREA_OPS);

  if (Row_no == 0 || Col_no == 0)
    return 0;
  for (int i = 0; i < steps; i++) {   /* half the steps are good areas */
    int kind = fdp.ConsumeIntegralInRange<int>(0, 2 * AREA_KINDS - 3);
    broken |= AreaStep(fdp, kind >= AREA_KINDS ? AREA_GOOD : kind);
  }
  return broken;
}

/* A line kind as captured (0 none, 1 thin, 2 thick), now and then any. */
static int LineTake(FuzzedDataProvider &fdp)
{
  int w = fdp.ConsumeIntegralInRange<int>(0, 7);

  return w <= 2 ? w : w == 7 ? fdp.ConsumeIntegral<int16_t>() : 0;
}

/* A formatting record: borders, alignment, number flag, font, colours;
** colours over the whole range the Office gives (-1 included). */
static void LookTake(FuzzedDataProvider &fdp, CELL_DATA *l)
{
  for (int s = SIDE_LEFT; s <= SIDE_BOTTOM; s++) {
    l->line_width[s] = LineTake(fdp);
    l->line_color[s] = fdp.ConsumeIntegral<int32_t>();
    l->line_double[s] = fdp.ConsumeBool();
  }
  l->posh = fdp.ConsumeIntegralInRange<int64_t>(-1, 6);
  l->posv = fdp.ConsumeIntegralInRange<int64_t>(-1, 5);
  l->num_flag = fdp.ConsumeBool();
  l->font_color = fdp.ConsumeIntegral<int32_t>();
  l->font_size = fdp.ConsumeIntegral<int16_t>();
  l->font_bold = fdp.ConsumeBool();
  l->font_italic = fdp.ConsumeBool();
  l->font_underline = fdp.ConsumeIntegralInRange<int>(0, 18);
  l->font_strikethrough = fdp.ConsumeIntegralInRange<int>(0, 6);
  l->back_color = fdp.ConsumeBool() ? 0xFFFFFF : fdp.ConsumeIntegral<int32_t>();
}

/* Copy the formatting of look l into cell c; its text and merge stay. */
static void LookPut(CELL_DATA *c, const CELL_DATA *l)
{
  memcpy(c->line_width, l->line_width, sizeof c->line_width);
  memcpy(c->line_color, l->line_color, sizeof c->line_color);
  memcpy(c->line_double, l->line_double, sizeof c->line_double);
  c->posh = l->posh;
  c->posv = l->posv;
  c->num_flag = l->num_flag;
  c->font_color = l->font_color;
  c->font_size = l->font_size;
  c->font_bold = l->font_bold;
  c->font_italic = l->font_italic;
  c->font_underline = l->font_underline;
  c->font_strikethrough = l->font_strikethrough;
  c->back_color = l->back_color;
}

enum { TEXT_NONE_KIND, TEXT_EMPTY_KIND, TEXT_PLAIN_KIND, TEXT_KINDS = 8 };

/*
** Give cell c a text of kind in a buffer of its own, as the bridge does:
** random, or random pieces mixed with special ones (line breaks, what
** needs escaping), the last kind now and then repeated into a long text;
** with mark, MARK goes first.  Returns 1 when c got a marked text.
*/
static int TextPut(FuzzedDataProvider &fdp, CELL_DATA *c, int kind, int mark)
{
  static wchar_t buf[TEXT_LONG + 2];
  TEXT t = {buf, 0, sizeof buf / sizeof buf[0]};
  int pieces = kind > TEXT_PLAIN_KIND ? fdp.ConsumeIntegralInRange<int>(2, PIECES_MAX + 1)
                                      : kind == TEXT_PLAIN_KIND;

  buf[0] = L'\0';
  for (int i = 0; i < pieces; i++) {
    if (pieces > 1 && fdp.ConsumeBool())
      Put(&t, Pick(fdp, Specials));
    else
      RandomPut(fdp, &t);
  }
  if (kind == TEXT_KINDS - 1 && fdp.ConsumeIntegralInRange<int>(0, LONG_ODDS - 1) == 0)
    Repeat(&t, fdp.ConsumeIntegralInRange<size_t>(0, TEXT_LONG));
  if (CharLenNewAlloc(&c->cell_str, (int)t.len + mark) != RC_OK)
    abort();
  if (mark)
    c->cell_str.str[0] = MARK;
  wmemcpy(c->cell_str.str + mark, buf, t.len + 1);
  return mark;
}

/*
** Now and then links on cell c's text, each from character `from` on (a
** mark before it stays outside every link): places, lengths and order
** random, overlapping and reaching past the text too, since a writer
** must cope with any; addresses from Urls or random.
*/
static void LinksPut(FuzzedDataProvider &fdp, CELL_DATA *c, int from)
{
  static wchar_t buf[TEXT_SHORT + 2];
  int len = c->cell_str.size > 0 ? (int)wcslen(c->cell_str.str) : 0;
  int n = fdp.ConsumeIntegralInRange<int>(0, LINK_ODDS - 1) == 0
            ? fdp.ConsumeIntegralInRange<int>(1, LINKS_MAX) : 0;

  if (n == 0)
    return;
  c->links = (CELL_LINK *)calloc((size_t)n, sizeof(CELL_LINK));
  if (c->links == NULL)
    abort();
  for (int i = 0; i < n; i++) {
    TEXT t = {buf, 0, sizeof buf / sizeof buf[0]};
    CELL_LINK *l = &c->links[c->link_no++];
    buf[0] = L'\0';
    if (fdp.ConsumeBool())
      Put(&t, Pick(fdp, Urls));
    else
      RandomPut(fdp, &t);
    l->start = from + fdp.ConsumeIntegralInRange<int>(0, len + 1);
    l->len = fdp.ConsumeIntegralInRange<int>(-1, len + 1);
    l->url = wcsdup(buf);
    if (l->url == NULL)
      abort();
  }
}

/*
** Text and formatting of every cell: a look chosen from LOOKS records,
** now and then a cell with no text buffer at all, and now and then links.  In a marked table
** every cell that is written (not covered by an area) starts with MARK.
** Returns the number of marked texts.
*/
static long long CellsFill(FuzzedDataProvider &fdp, int marked)
{
  CELL_DATA looks[LOOKS];
  long long n = (long long)Row_no * Col_no, marks = 0;

  memset(looks, 0, sizeof looks);
  for (CELL_DATA &l : looks)
    LookTake(fdp, &l);
  for (long long i = 0; i < n; i++) {
    CELL_DATA *c = &hyo[i];
    int kind = fdp.ConsumeIntegralInRange<int>(0, TEXT_KINDS - 1);
    LookPut(c, &looks[fdp.ConsumeIntegralInRange<int>(0, LOOKS - 1)]);
    if (kind != TEXT_NONE_KIND) {
      int mark = marked && c->mrg_pos <= 1;
      marks += TextPut(fdp, c, kind, mark);
      LinksPut(fdp, c, mark);
    }
  }
  return marks;
}

/* What a table holds before the driver sees it. */
typedef struct {
  int broken;            /* 1: merged areas other than captured */
  long long marks;       /* marked texts; -1: the table is not marked */
  int bordered;          /* 1: some side of some cell has a line */
  int bad_anchor;        /* 1: an anchor's area is no rectangle in the table */
} TABLE_FACTS;

/* Does any anchor's area fail to be a rectangle inside the table? */
FUZZ_PLAIN static int BadAnchor(void)
{
  for (long long i = 0; i < (long long)Row_no * Col_no; i++) {
    const int *a = hyo[i].mrg_area;
    if (hyo[i].mrg_pos == 1
        && (a[MA_COL0] < 0 || a[MA_ROW0] < 0 || a[MA_COL0] > a[MA_COL1]
            || a[MA_ROW0] > a[MA_ROW1] || a[MA_COL1] >= Col_no || a[MA_ROW1] >= Row_no))
      return 1;
  }
  return 0;
}

/* Has any side of any cell a line kind other than kind? */
FUZZ_PLAIN static int SidesBut(int kind)
{
  for (long long i = 0; i < (long long)Row_no * Col_no; i++)
    for (int s = SIDE_LEFT; s <= SIDE_BOTTOM; s++)
      if (hyo[i].line_width[s] != kind)
        return 1;
  return 0;
}

/* Build the table: its size (mostly small; a big one long, wide or
** square), areas, cells. */
static void TableTake(FuzzedDataProvider &fdp, TABLE_FACTS *f)
{
  int side = fdp.ConsumeIntegralInRange<int>(0, BIG_ODDS - 1) == 0 ? SIDE_MAX : SIDE_SMALL;
  int marked = fdp.ConsumeBool();

  Row_no = fdp.ConsumeIntegralInRange<int>(0, side);
  Col_no = fdp.ConsumeIntegralInRange<int>(0, std::min(side, CELLS_MAX / std::max(Row_no, 1)));
  if (AllocArea() != RC_OK)
    abort();
  f->broken = AreasTake(fdp);
  f->marks = CellsFill(fdp, marked);
  if (!marked)
    f->marks = -1;
  f->bordered = SidesBut(0);
  f->bad_anchor = BadAnchor();
}

/* ------------------------------------------------------------------ */
/* Running and checking                                               */
/* ------------------------------------------------------------------ */

/* How often needle stands in text, the matches not overlapping.  Its
** first character is looked for with wcschr, which is far quicker than
** wcsstr over the long outputs. */
FUZZ_PLAIN static long long CountOf(const wchar_t *text, const wchar_t *needle)
{
  long long n = 0;
  size_t len = wcslen(needle);
  const wchar_t *p = wcschr(text, needle[0]);

  while (p != NULL) {
    int hit = wcsncmp(p, needle, len) == 0;
    n += hit;
    p = wcschr(p + (hit ? len : 1), needle[0]);
  }
  return n;
}

/* Does a link of the table point to an address of Refused?  Only then
** can an output hold one. */
FUZZ_PLAIN static int RefusedLinked(void)
{
  for (long long i = 0; i < (long long)Row_no * Col_no; i++)
    for (int k = 0; k < hyo[i].link_no; k++)
      for (const wchar_t *u : Refused)
        if (wcscmp(hyo[i].links[k].url, u) == 0)
          return 1;
  return 0;
}

/* Does text end with tail? */
static int EndsWith(const wchar_t *text, const wchar_t *tail)
{
  size_t n = wcslen(text), t = wcslen(tail);

  return n >= t && wcscmp(text + n - t, tail) == 0;
}

/* Cells written as themselves: those not covered by a merged area. */
FUZZ_PLAIN static long long WrittenCells(void)
{
  long long n = 0;

  for (long long i = 0; i < (long long)Row_no * Col_no; i++)
    n += hyo[i].mrg_pos <= 1;
  return n;
}

#ifdef TV_FUZZ_WIKI
/*
** Do the texts come out as themselves?  Not while an entry in use has a
** match text that the split leaves empty (one that begins with the
** control character, "@" by default): such an entry matches at every
** character, so every character of every cell is replaced by its output
** text, which is how an empty match text works.  Every other table,
** broken areas under mrg_text_pos "right" included, writes each marked
** text exactly once.
*/
static int MarksKept(const TABLE_FACTS *f)
{
  (void)f;
  for (int i = 0; i < In_code_chenge_no && i < WIKI_CHENGE_MAX; i++)
    if (In_code_chenge_m_wik[i].text[0] == L'\0')
      return 0;
  return 1;
}

/* The Wiki table: with no closing part of the table's start markup
** left to write, a table with cells ends with its last row's line end. */
static void WriterCheck(long long written)
{
  (void)written;
  if (Row_no > 0 && Col_no > 0 && In_line_color_wik.tail_flag == 0
      && In_line_width_wik.tail_flag == 0 && !EndsWith(out_data.str, L"\n"))
    abort();
}
#else
/* Cell texts always come out as themselves, escaped. */
static int MarksKept(const TABLE_FACTS *f)
{
  (void)f;
  return 1;
}

/* The HTML table: one TD per written cell, one TR per row (a table of
** rows without columns still has its rows), and the table (and in style
** mode the style sheet) closed at the end. */
static void WriterCheck(long long written)
{
  long long rows = (Row_no > 0 && Col_no > 0) || Col_no == 0 ? Row_no : 0;

  if (CountOf(out_data.str, L"\n<TD") != written || CountOf(out_data.str, L"\n<TR>") != rows)
    abort();
  if (!EndsWith(out_data.str, In_html_version[0] == L'5' ? L"</style>\n" : L"\n</TABLE>"))
    abort();
}
#endif

/*
** The writer on the completed table: it must succeed, showing nothing,
** leave a terminated text within its buffer that writes every marked
** text exactly once and no refused link address, and meet the writer's
** own checks.
*/
static void WriterRun(const TABLE_FACTS *f)
{
  long long written = WrittenCells();
  int shown = MsgCount;

  if (MakeData() != RC_OK || MsgCount != shown)
    abort();
  if (out_data.str == NULL || out_data.size <= 0
      || wcsnlen(out_data.str, (size_t)out_data.size + 1) > (size_t)out_data.size)
    abort();
  if (f->marks >= 0 && MarksKept(f)
      && CountOf(out_data.str, MARK_TEXT) != f->marks)
    abort();
  if (RefusedLinked())
    for (const wchar_t *u : Refused)
      if (CountOf(out_data.str, u) != 0)
        abort();
  WriterCheck(written);
}

/*
** The border step: a table without any line is asked about (a Calc
** selection whose border was not agreed before) and refused when the
** answer is no, the table freed; otherwise every side gets a thin line.
** Returns 1 when the run goes on.
*/
static int BorderRun(const TABLE_FACTS *f)
{
  int asked = !f->bordered && text_flag == TEXT_CALC && Allline_flag == 0;
  int rc = BorderComplete();

  if (asked != (MsgCount >= 1 && MsgLog[0] == MSG_BORDER_ASK))
    abort();
  if (rc == RC_CANCEL) {
    if (!asked || MsgAnswer == MSG_RESPONSE_OK || Area_pos != AREA_NONE
        || MsgCount != 2 || MsgLog[1] != MSG_CANCELLED)
      abort();
    return 0;
  }
  if (rc != RC_OK || MsgCount != asked || (!f->bordered && SidesBut(1)))
    abort();
  return 1;
}

/* The merge step: refused (MSG_NORECT, table freed) exactly when an
** anchor's area is no rectangle inside the table.  Returns 1 when the
** run goes on. */
static int MergeRun(const TABLE_FACTS *f)
{
  int rc = MergeSpread();

  if (f->bad_anchor) {
    if (rc != RC_REPORTED || Area_pos != AREA_NONE || MsgCount < 1
        || MsgLog[MsgCount - 1] != MSG_NORECT)
      abort();
    return 0;
  }
  if (rc != RC_OK)
    abort();
  return 1;
}

/* Release everything one run may hold. */
static void RunEnd(void)
{
  FreeArea();
  CharLenFree(&out_data);
  Out_alloc = 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  FuzzedDataProvider fdp(data, size);
  TABLE_FACTS facts;

  MsgReset();
  SettingsTake(fdp);
  text_flag = fdp.ConsumeBool() ? TEXT_CALC : TEXT_UTF8;
  Allline_flag = fdp.ConsumeBool();
  MsgAnswer = fdp.ConsumeBool() ? MSG_RESPONSE_OK : ANSWER_NO;
  Break_flag = BREAK_RUN;
  TableTake(fdp, &facts);
  if (BorderRun(&facts) && MergeRun(&facts))
    WriterRun(&facts);
  RunEnd();
  return 0;
}
