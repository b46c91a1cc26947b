/*
** The cell table and the conversion state shared by every stage: the
** globals, AllocArea and FreeArea, the rules every writer applies to a
** cell, the border question and the end of a cancelled conversion, and
** DataDivision, which splits plain text into rows and cells.
*/
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <limits.h>
#include <string.h>
#include <wctype.h>
#include <utility>

#include "CalcCom.h"
#include "MsgDisp.h"
#include "Result.h"

CELL_DATA *hyo = NULL;          /* the cell table, row-major */
int Row_no = 0;                 /* rows of the table */
int Col_no = 0;                 /* columns of the table */
int Area_pos = AREA_NONE;       /* AREA_HELD while the table exists */
CHAR_LEN out_data = {0, NULL};  /* finished markup, lives until exit */
int Out_alloc = 0;              /* 1 while out_data owns a buffer */
CHAR_LEN out_wk_data = {0, NULL}; /* writers' scratch string */
int Out_wk_alloc = 0;           /* 1 while out_wk_data owns a buffer */
wchar_t *clip_data = NULL;      /* clipboard text */
int Clip_alloc = 0;             /* 1 while clip_data owns its buffer */
void (*Writer_release)(void) = NULL; /* frees the writer's own tables, or null */
wchar_t In_shown_text[CONV_PARAM_CAP]; /* "ON": cells as Calc shows them */
wchar_t In_no_wait[CONV_PARAM_CAP];    /* "ON": no idle waits, quick reconnects */
wchar_t In_connect[CONV_PARAM_CAP];    /* "pipe": the server over a private UNO pipe */
wchar_t In_clip_keep[CONV_PARAM_CAP];  /* "ON": markup handed to a clipboard manager */
int text_flag = 0;              /* TEXT_* kind of clipboard content */
int Allline_flag = 0;           /* 1 once every cell is to get a border */
int Break_flag = 0;             /* BREAK_* cancel protocol */
int Proc_pos = 0;               /* POS_* stage of the Office bridge */
struct tm *Just1 = NULL;        /* start time of the conversion */
struct tm *Just2 = NULL;        /* end time of the conversion */
int Tmin = 0;                   /* elapsed minutes for MSG_DONE_TIME */
int Tsec = 0;                   /* elapsed seconds for MSG_DONE_TIME */

int ShownText(void)
{
  return wcscmp(In_shown_text, L"ON") == 0;
}

int NoWait(void)
{
  return wcscmp(In_no_wait, L"ON") == 0;
}

int PipeConnect(void)
{
  return wcscmp(In_connect, L"pipe") == 0;
}

int ClipKeep(void)
{
  return wcscmp(In_clip_keep, L"ON") == 0;
}

void TraceStep(const char *name)
{
  struct timespec t;
  const char *stop;

  if (getenv("TABVUE_TRACE") == NULL)
    return;
  clock_gettime(CLOCK_MONOTONIC, &t);
  fprintf(stderr, "STEP %s %ld.%06ld\n", name, (long)t.tv_sec, t.tv_nsec / 1000);
  fflush(stderr);
  stop = getenv("TABVUE_TRACE_STOP");
  if (stop != NULL && strcmp(stop, name) == 0)
    raise(SIGSTOP);
}

/* Skip the digits of s from *i on, a "," before a group of exactly three
** allowed when groups is 1.  Returns the number of digits skipped, or
** -1 for a misplaced ",". */
static int DigitsSkip(const wchar_t *s, size_t n, size_t *i, int groups)
{
  int digits = 0, run = 0, grouped = 0;

  for (; *i < n; (*i)++) {
    if (s[*i] >= L'0' && s[*i] <= L'9') {
      digits++;
      run++;
    } else if (groups && s[*i] == L',' && run >= 1 && (grouped ? run == 3 : run <= 3)) {
      grouped = 1;
      run = 0;
    } else {
      break;
    }
  }
  return grouped && run != 3 ? -1 : digits;
}

/* Skip an exponent "e", optional sign, digits at *i.  Returns 0 when
** there is none, 1 when it is whole, -1 when it is broken. */
static int ExponentSkip(const wchar_t *s, size_t n, size_t *i)
{
  if (*i >= n || (s[*i] != L'e' && s[*i] != L'E'))
    return 0;
  (*i)++;
  if (*i < n && (s[*i] == L'+' || s[*i] == L'-'))
    (*i)++;
  return DigitsSkip(s, n, i, 0) > 0 ? 1 : -1;
}

int NumberText(const wchar_t *s, size_t n)
{
  size_t i = 0;
  int whole, frac = 0;

  if (i < n && (s[i] == L'+' || s[i] == L'-'))
    i++;
  if ((whole = DigitsSkip(s, n, &i, 1)) < 0)
    return 0;
  if (i < n && s[i] == L'.') {
    i++;
    frac = DigitsSkip(s, n, &i, 0);
  }
  if (whole + frac == 0 || ExponentSkip(s, n, &i) < 0)
    return 0;
  if (i < n && s[i] == L'%')
    i++;
  return i == n;
}

/*
** Create the table for Row_no x Col_no records, every cell without a
** text buffer (size -1) and every other field zero.  Returns RC_OK, or
** RC_NOMEM after MSG_NOMEM when the count is negative, too large or not
** had.
*/
int AllocArea(void)
{
  long long n = (long long)Col_no * Row_no;
  CELL_DATA *t;

  if (n < 0 || n > INT_MAX) {
    MessageDisp(MSG_NOMEM);
    return RC_NOMEM;
  }
  t = (CELL_DATA *)calloc(n > 0 ? (size_t)n : 1, sizeof(CELL_DATA));
  if (t == NULL) {
    MessageDisp(MSG_NOMEM);
    return RC_NOMEM;
  }
  for (long long i = 0; i < n; i++)
    t[i].cell_str.size = -1;
  hyo = t;
  Area_pos = AREA_HELD;
  return RC_OK;
}

/*
** Release the table with its cell texts, the clipboard text, the
** writers' scratch string and the writer's own tables; out_data stays.
** The ownership flags decide, so any number of calls is safe.
*/
void CellFree(CELL_DATA *c)
{
  if (c->cell_str.size != -1)
    CharLenFree(&c->cell_str);
  c->cell_str.size = -1;
  for (int i = 0; i < c->link_no; i++)
    free(c->links[i].url);
  free(c->links);
  c->links = NULL;
  c->link_no = 0;
}

void TableRelease(CELL_DATA *t, long long n)
{
  for (long long i = 0; t != NULL && i < n; i++)
    CellFree(&t[i]);
  free(t);
}

int CellLinkAdd(CELL_DATA *c, int start, int len, const wchar_t *url)
{
  int text = c->cell_str.size > 0 ? (int)wcslen(c->cell_str.str) : 0;
  int from = c->link_no > 0 ? c->links[c->link_no - 1].start + c->links[c->link_no - 1].len : 0;
  CELL_LINK *grown;
  wchar_t *u;

  if (start < from || len <= 0 || start > text - len)
    return RC_OK;
  grown = (CELL_LINK *)realloc(c->links, (size_t)(c->link_no + 1) * sizeof *grown);
  if (grown != NULL)
    c->links = grown;
  u = grown != NULL ? wcsdup(url) : NULL;
  if (u == NULL) {
    MessageDisp(MSG_NOMEM);
    return RC_NOMEM;
  }
  c->links[c->link_no].start = start;
  c->links[c->link_no].len = len;
  c->links[c->link_no].url = u;
  c->link_no++;
  return RC_OK;
}

/* The schemes a link may have; any other is written as text. */
static const wchar_t *const link_schemes[] = {
  /* scheme, lower case, without ':' */
  L"http", L"https", L"ftp", L"mailto",
};
enum { LINK_SCHEMES = 4 };
static_assert(sizeof link_schemes / sizeof link_schemes[0] == LINK_SCHEMES,
              "link_schemes and LINK_SCHEMES differ");

enum { SCHEME_CAP = 16 };   /* longer schemes are none of the allowed ones */

enum { SCHEME_NONE = 0, SCHEME_SOME = 1, SCHEME_LONG = 2 };   /* SchemeRead */

/*
** The scheme of url as a browser reads it -- after leading blanks and
** controls, without tabs and line ends, in lower case -- into scheme
** (SCHEME_CAP).  Returns SCHEME_NONE for a relative URL (no ":" before
** the first "/", "?" or "#"), SCHEME_SOME, or SCHEME_LONG for a scheme
** too long to be an allowed one.
*/
static int SchemeRead(const wchar_t *url, wchar_t *scheme)
{
  size_t n = 0;
  const wchar_t *p = url;

  while (*p != L'\0' && *p <= L' ')
    p++;
  for (; *p != L'\0' && *p != L':'; p++) {
    if (*p == L'/' || *p == L'?' || *p == L'#')
      return SCHEME_NONE;
    if (*p == L'\t' || *p == L'\n' || *p == L'\r')
      continue;                         /* a browser drops these */
    if (n + 1 >= SCHEME_CAP)
      return SCHEME_LONG;
    scheme[n++] = (wchar_t)towlower((wint_t)*p);
  }
  scheme[n] = L'\0';
  return *p == L'\0' ? SCHEME_NONE : SCHEME_SOME;
}

int LinkAllowed(const wchar_t *url)
{
  wchar_t scheme[SCHEME_CAP];
  int kind = SchemeRead(url, scheme);

  if (kind != SCHEME_SOME)
    return kind == SCHEME_NONE;
  for (const wchar_t *s : link_schemes)
    if (wcscmp(scheme, s) == 0)
      return 1;
  return 0;
}

int LinkAbsolute(const wchar_t *url)
{
  wchar_t scheme[SCHEME_CAP];

  return SchemeRead(url, scheme) != SCHEME_NONE;
}

void FreeArea(void)
{
  if (Area_pos > 0) {
    TableRelease(hyo, (long long)Col_no * Row_no);
    hyo = NULL;
    Area_pos = AREA_NONE;
  }
  if (Out_wk_alloc == 1)
    CharLenFree(&out_wk_data);
  Out_wk_alloc = 0;
  if (Clip_alloc == 1 && clip_data != NULL)
    free(clip_data);
  Clip_alloc = 0;
  if (Writer_release != NULL)
    Writer_release();
}

int OutCreate(void)
{
  if (Out_wk_alloc == 1)
    CharLenFree(&out_wk_data);
  Out_wk_alloc = 0;
  if (Out_alloc == 1)
    CharLenFree(&out_data);
  Out_alloc = 0;
  if (CharLenNewAlloc(&out_wk_data, OUT_START) != RC_OK) {
    FreeArea();
    return RC_NOMEM;
  }
  Out_wk_alloc = 1;
  if (CharLenNewAlloc(&out_data, OUT_START) != RC_OK) {
    FreeArea();
    return RC_NOMEM;
  }
  Out_alloc = 1;
  return RC_OK;
}

/* The spans of cell c: its area's width and height when it anchors one,
** else 0. */
static void CellSpan(CELL_DATA *c)
{
  c->mrgh = 0;
  c->mrgv = 0;
  if (c->mrg_pos == 1) {
    c->mrgh = c->mrg_area[MA_COL1] - c->mrg_area[MA_COL0] + 1;
    c->mrgv = c->mrg_area[MA_ROW1] - c->mrg_area[MA_ROW0] + 1;
  }
}

void SpanSet(void)
{
  long long n = (hyo != NULL && Row_no > 0 && Col_no > 0)
                    ? (long long)Row_no * Col_no : 0;

  for (long long i = 0; i < n; i++)
    CellSpan(&hyo[i]);
}

void AreaMark(CELL_DATA *t, int cols, int j, int k)
{
  const int *a = t[(long long)cols * j + k].mrg_area;

  for (int m = a[MA_ROW0]; m <= a[MA_ROW1]; m++)
    for (int l = a[MA_COL0]; l <= a[MA_COL1]; l++) {
      CELL_DATA *c = &t[(long long)cols * m + l];
      int colpart = l == a[MA_COL0] ? 1 : l == a[MA_COL1] ? 3 : 2;
      int rowpart = m == a[MA_ROW0] ? 0 : m == a[MA_ROW1] ? 6 : 3;
      c->mrg_pos = colpart + rowpart;
      c->mrg_origin = cols * j + k;
    }
}

/* The new index of each of the n entries of shown into map (-1 for a
** hidden one).  Returns the number shown. */
static int ShownMap(const unsigned char *shown, int n, int *map)
{
  int kept = 0;

  for (int i = 0; i < n; i++)
    map[i] = shown[i] ? kept++ : -1;
  return kept;
}

/* The first (last when from > to) entry from..to that map keeps, or -1. */
static int ShownFirst(const int *map, int from, int to)
{
  int step = from <= to ? 1 : -1;

  for (int i = from; i != to + step; i += step)
    if (map[i] >= 0)
      return i;
  return -1;
}

/*
** The area anchored at record idx of t, in a table of cols columns,
** with rows and columns mapped by rmap and cmap: its bounds become the
** new ones, and the anchor's record moves to the area's first shown
** cell, trading places with the record there (which is left out, since
** the old anchor's row or column is hidden).  An area wholly hidden is
** left alone: every cell of it goes.
*/
static void AnchorPlace(CELL_DATA *t, int cols, long long idx, const int *rmap,
                        const int *cmap)
{
  int *a = t[idx].mrg_area;
  int r = ShownFirst(rmap, a[MA_ROW0], a[MA_ROW1]);
  int c = ShownFirst(cmap, a[MA_COL0], a[MA_COL1]);
  int area[4];

  if (r < 0 || c < 0)
    return;
  area[MA_ROW0] = rmap[r];
  area[MA_ROW1] = rmap[ShownFirst(rmap, a[MA_ROW1], a[MA_ROW0])];
  area[MA_COL0] = cmap[c];
  area[MA_COL1] = cmap[ShownFirst(cmap, a[MA_COL1], a[MA_COL0])];
  std::swap(t[idx], t[(long long)cols * r + c]);
  memcpy(t[(long long)cols * r + c].mrg_area, area, sizeof area);
}

/* Keep the records of shown rows and columns, in order, at the front of
** t; free the texts of the others. */
static void TableSqueeze(CELL_DATA *t, int rows, int cols, const int *rmap,
                         const int *cmap)
{
  long long w = 0;

  for (int r = 0; r < rows; r++)
    for (int c = 0; c < cols; c++) {
      CELL_DATA *o = &t[(long long)cols * r + c];
      if (rmap[r] >= 0 && cmap[c] >= 0)
        t[w++] = *o;
      else
        CellFree(o);
    }
}

/* Mark the merged areas of t (rows x cols) anew from their anchors'
** bounds; an area of one cell is no area. */
static void AreasRemark(CELL_DATA *t, int rows, int cols)
{
  long long n = (long long)rows * cols;

  for (long long i = 0; i < n; i++)
    if (t[i].mrg_pos != 1) {
      t[i].mrg_pos = 0;
      t[i].mrg_origin = 0;
    }
  for (long long i = 0; i < n; i++) {
    int *a = t[i].mrg_area;
    if (t[i].mrg_pos != 1)
      continue;
    if (a[MA_ROW0] == a[MA_ROW1] && a[MA_COL0] == a[MA_COL1]) {
      t[i].mrg_pos = 0;
      t[i].mrg_origin = 0;
      memset(a, 0, 4 * sizeof a[0]);
    } else {
      AreaMark(t, cols, (int)(i / cols), (int)(i % cols));
    }
  }
}

int TableHide(CELL_DATA *t, int *rows, int *cols, const unsigned char *row_shown,
              const unsigned char *col_shown)
{
  int *rmap = (int *)malloc(((size_t)*rows + 1) * sizeof(int));
  int *cmap = (int *)malloc(((size_t)*cols + 1) * sizeof(int));
  int r = RC_OK;

  if (rmap == NULL || cmap == NULL) {
    MessageDisp(MSG_NOMEM);
    r = RC_NOMEM;
    goto done;
  }
  {
    int nr = ShownMap(row_shown, *rows, rmap);
    int nc = ShownMap(col_shown, *cols, cmap);
    for (long long i = (long long)*rows * *cols - 1; i >= 0; i--)
      if (t[i].mrg_pos == 1)
        AnchorPlace(t, *cols, i, rmap, cmap);
    TableSqueeze(t, *rows, *cols, rmap, cmap);
    *rows = nr > 0 && nc > 0 ? nr : 0;
    *cols = nr > 0 && nc > 0 ? nc : 0;
    AreasRemark(t, *rows, *cols);
  }
done:
  free(rmap);
  free(cmap);
  return r;
}

void NumAlign(CELL_DATA *c)
{
  if (c->num_flag == 1 && c->posh != 1 && c->posh != 2 && c->posh != 3)
    c->posh = 3;
}

int BorderAsk(void)
{
  if (MessageDisp(MSG_BORDER_ASK) != MSG_RESPONSE_OK)
    return RC_CANCEL;
  Allline_flag = 1;
  return RC_OK;
}

int CancelEnd(int release)
{
  MessageDisp(MSG_CANCELLED);
  if (release == CANCEL_FREE)
    FreeArea();
  Break_flag = BREAK_CLOSE;
  return RC_CANCEL;
}

/* Size the table: rows by line feeds, columns by the widest line. */
static void SplitMeasure(const wchar_t *text, size_t len)
{
  int fields = 1;

  Col_no = 0;
  Row_no = 1;
  for (size_t i = 0; i < len; i++) {
    if (text[i] == L'\t') {
      fields++;
    } else if (text[i] == L'\n') {
      if (fields > Col_no)
        Col_no = fields;
      if (i != len - 1)
        Row_no++;
      fields = 1;
    }
  }
  if (fields > Col_no)
    Col_no = fields;
}

/* Neutral formatting of a plain-text cell. */
static void CellNeutral(CELL_DATA *c)
{
  for (int s = 0; s < 4; s++) {
    c->line_width[s] = 0;
    c->line_color[s] = 0;
    c->line_double[s] = 0;
  }
  c->font_color = 0;
  c->font_size = 10;
  c->font_bold = 0;
  c->font_italic = 0;
  c->font_underline = 0;
  c->font_strikethrough = 0;
  c->back_color = 0xFFFFFF;
}

/*
** Give the cell at index idx a buffer with room for the field that
** starts at text[start]: its characters up to the next tab, line feed
** or the end.  Returns RC_OK or RC_NOMEM (MSG_NOMEM shown).
*/
static int CellOpen(long long idx, const wchar_t *text, size_t start)
{
  size_t n = wcscspn(text + start, L"\t\n");

  if (n > INT_MAX) {
    MessageDisp(MSG_NOMEM);
    return RC_NOMEM;
  }
  return CharLenNewAlloc(&hyo[idx].cell_str, (int)n);
}

/* Copy text[from, to) into cell (row, col) and terminate it; with
** shown_text on, a field that reads as a number gets num_flag 1. */
static void CellPut(int row, int col, const wchar_t *text, size_t from, size_t to)
{
  CELL_DATA *c = &hyo[(long long)Col_no * row + col];
  CHAR_LEN *s = &c->cell_str;

  c->num_flag = ShownText() && NumberText(text + from, to - from);
  if (s->size <= 0)
    return;
  wmemcpy(s->str, text + from, to - from);
  s->str[to - from] = L'\0';
}

/*
** Measure text, create the table with every cell neutral, and open the
** first cell.  Returns RC_OK or RC_NOMEM (MSG_NOMEM shown).
*/
static int SplitStart(const wchar_t *text, size_t len)
{
  long long total;
  int r;

  SplitMeasure(text, len);
  if ((r = AllocArea()) != RC_OK)
    return r;
  total = (long long)Col_no * Row_no;
  for (long long i = 0; i < total; i++)
    CellNeutral(&hyo[i]);
  return total > 0 ? CellOpen(0, text, 0) : RC_OK;
}

/*
** The tab or line feed at text[i] ends the field that began at *start
** (a carriage return right before a line feed is dropped): store it in
** cell (*row, *col), move to the next cell or the next line, and open
** that cell when the table has it.  Returns RC_OK or RC_NOMEM.
*/
static int FieldEnd(const wchar_t *text, size_t i, int *row, int *col,
                    size_t *start)
{
  size_t end = i;
  long long next;

  if (text[i] == L'\n' && end > *start && text[end - 1] == L'\r')
    end--;
  CellPut(*row, *col, text, *start, end);
  *start = i + 1;
  if (text[i] == L'\t') {
    (*col)++;
  } else {
    (*row)++;
    *col = 0;
  }
  next = (long long)Col_no * *row + *col;
  return next < (long long)Col_no * Row_no ? CellOpen(next, text, *start) : RC_OK;
}

/*
** Split text into the cell table: a tab ends a field, a line feed ends
** a field and a line, and a carriage return right before a line feed is
** dropped.  There is no quoting.  Cells to the right of a short line
** keep size -1.  Returns RC_OK, or RC_NOMEM after MSG_NOMEM; the caller
** frees.
*/
int DataDivision(const wchar_t *text)
{
  size_t len = wcslen(text), start = 0;
  int row = 0, col = 0;
  int r;

  if ((r = SplitStart(text, len)) != RC_OK)
    return r;
  for (size_t i = 0; i < len; i++)
    if ((text[i] == L'\t' || text[i] == L'\n')
        && (r = FieldEnd(text, i, &row, &col, &start)) != RC_OK)
      return r;
  if (start != len)
    CellPut(row, col, text, start, len);
  return RC_OK;
}
