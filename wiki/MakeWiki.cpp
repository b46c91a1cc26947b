/*
** Wiki table writer: reads the Param settings of tabvue-wiki, splits each
** markup value into opening and closing part, converts cell texts by the
** replacement entries and writes the cell table as Wiki markup.
*/
#include <stdlib.h>
#include <string.h>
#include <limits.h>

#include <wctype.h>

#include "MakeWiki.h"
#include "CalcCom.h"
#include "FileIo.h"
#include "MsgDisp.h"
#include "Result.h"
#include "RGBChar.h"

const char ProgTitle[] = "Tabvue Wiki変換 for Linux";
const wchar_t IniName[] = L"TabvueWiki.ini";

wchar_t In_cntl_char[WIKI_CNTL_CAP] = L"@";   /* first character divides the values */
IN_PARM In_line_color_wik;                    /* table start and end, top border colour */
IN_PARM In_line_width_wik;                    /* inside line_color, top border kind */
IN_PARM In_back_color_wik;                    /* every cell: background colour */
IN_PARM In_font_color_wik;                    /* every cell: text colour */
IN_PARM In_font_size_wik;                     /* every cell: text size in points */
IN_PARM In_font_bold_wik;                     /* bold cells */
IN_PARM In_font_underline_wik;                /* underlined cells */
IN_PARM In_font_italic_wik;                   /* italic cells */
IN_PARM In_font_strikethrough_wik;            /* struck-out cells */
IN_PARM In_cell_poshr_wik;                    /* right-aligned cells */
IN_PARM In_cell_poshc_wik;                    /* horizontally centred cells */
IN_PARM In_cell_poshl_wik;                    /* all other horizontal alignments */
IN_PARM In_cell_posvt_wik;                    /* top-aligned cells */
IN_PARM In_cell_posvc_wik;                    /* vertically centred cells */
IN_PARM In_cell_posvb_wik;                    /* all other vertical alignments */
IN_PARM In_cell_sep_wik;                      /* before every cell and at row end */
IN_PARM In_cell_mrgh_wik;                     /* merged anchor, once per spanned column */
IN_PARM In_cell_mrgv_wik;                     /* merged anchor, once per spanned row */
IN_PARM In_row_line_wik;                      /* a line of its own before every row */
IN_PARM In_head_rule_wik;                     /* a line after the first row, per cell */
IN_PARM In_row_end_wik;                       /* when given: row end instead of cell_sep */
IN_PARM In_mrg_colspan_wik;                   /* merged anchor: its column span, when above 1 */
IN_PARM In_mrg_rowspan_wik;                   /* merged anchor: its row span, when above 1 */
IN_PARM In_mrg_cover_row_wik;                 /* when given: a covered cell in the anchor's row */
IN_PARM In_mrg_cover_col_wik;                 /* when given: a covered cell below the anchor */
IN_PARM In_mrg_cover_rest_wik;                /* when given: every other covered cell */
IN_PARM In_mrg_text_pos_wik;                  /* "right": area written in its first row's last cell */
IN_PARM In_line_break_wik;                    /* when given: a line break inside a cell text */
IN_PARM In_first_sep_wik;                     /* when given: separator of a row's first cell */
IN_PARM In_link_form_wik;                     /* when given: a hyperlink, %u its URL, %t its text */
IN_PARM In_link_pct_wik;                      /* characters percent-encoded in a link's URL */
IN_PARM In_link_abs_wik;                      /* "ON": a relative URL is written as text */
IN_PARM In_size_unit_wik;                     /* "px": font_size's number in CSS pixels */
IN_PARM In_sep_spec_wik;                      /* when given: separator with spans and alignment */
IN_PARM In_text_wrap_wik;                     /* around every line of a cell text */
IN_PARM In_table_line_wik;                    /* a line before the table, %n the columns */
IN_PARM In_code_chenge_m_wik[WIKI_CHENGE_MAX];   /* match texts */
IN_PARM In_code_chenge_o_wik[WIKI_CHENGE_MAX];   /* output texts */
IN_PARM In_code_chenge_r_wik[WIKI_CHENGE_MAX];   /* modes: "all" wraps */
int32_t In_code_chenge_no;                    /* leading entries in use, 0..5 */

/* ------------------------------------------------------------------ */
/* Settings                                                           */
/* ------------------------------------------------------------------ */

/* The markup keys in the order they are read and split; every one
** defaults to the empty value.  row_line, head_rule and row_end let a
** dialect shape its rows, which no other value can do since a value ends
** at its line end: row_line is a line of its own before every row,
** head_rule a line under the first row (once per cell of it), and
** row_end, when given at all (a lone control character gives nothing),
** ends every row in place of cell_sep.  The eight after them write
** merged areas, line breaks and a row's first separator; none of them
** changes the output while empty; nor do link_form (a hyperlink's
** markup), link_pct (what its URL must not hold as it stands) and
** link_abs (relative URLs as text, for a dialect that has no links to
** them).  The last four serve dialects whose cells need more than
** fragments around the text, and none changes the output while empty:
** size_unit "px" gives font_size the size in CSS pixels (PukiWiki's
** SIZE), sep_spec a separator that carries the spans and alignment of
** the cell after it (AsciiDoc's "2.3+^.>|", Textile's "|\2/3>~"),
** text_wrap an opening and closing part around every line of a cell
** text (Textile's <notextile>, AsciiDoc's pass:c[]), table_line a line
** before the table that knows the number of columns (AsciiDoc's
** [cols="3*"]).  No key name holds another one, nor any other key of
** section Param: the reader finds a key as a prefix anywhere in the
** section. */
const WIKI_KEY wiki_keys[] = {
  /* name                   record                      capacity */
  {L"line_color",           &In_line_color_wik,         WIKI_PARAM_CAP},
  {L"line_width",           &In_line_width_wik,         WIKI_PARAM_CAP},
  {L"back_color",           &In_back_color_wik,         WIKI_PARAM_CAP},
  {L"font_color",           &In_font_color_wik,         WIKI_PARAM_CAP},
  {L"font_size",            &In_font_size_wik,          WIKI_PARAM_CAP},
  {L"font_bold",            &In_font_bold_wik,          WIKI_PARAM_CAP},
  {L"font_underline",       &In_font_underline_wik,     WIKI_PARAM_CAP},
  {L"font_italic",          &In_font_italic_wik,        WIKI_PARAM_CAP},
  {L"font_strikethrough",   &In_font_strikethrough_wik, WIKI_PARAM_CAP},
  {L"cell_poshr",           &In_cell_poshr_wik,         WIKI_PARAM_CAP},
  {L"cell_poshc",           &In_cell_poshc_wik,         WIKI_PARAM_CAP},
  {L"cell_poshl",           &In_cell_poshl_wik,         WIKI_PARAM_CAP},
  {L"cell_posvt",           &In_cell_posvt_wik,         WIKI_PARAM_CAP},
  {L"cell_posvc",           &In_cell_posvc_wik,         WIKI_PARAM_CAP},
  {L"cell_posvb",           &In_cell_posvb_wik,         WIKI_PARAM_CAP},
  {L"cell_sep",             &In_cell_sep_wik,           WIKI_PARAM_CAP},
  {L"cell_mrgh",            &In_cell_mrgh_wik,          WIKI_PARAM_CAP},
  {L"cell_mrgv",            &In_cell_mrgv_wik,          WIKI_PARAM_CAP},
  {L"row_line",             &In_row_line_wik,           WIKI_PARAM_CAP},
  {L"head_rule",            &In_head_rule_wik,          WIKI_PARAM_CAP},
  {L"row_end",              &In_row_end_wik,            WIKI_PARAM_CAP},
  {L"mrg_colspan",          &In_mrg_colspan_wik,        WIKI_PARAM_CAP},
  {L"mrg_rowspan",          &In_mrg_rowspan_wik,        WIKI_PARAM_CAP},
  {L"mrg_cover_row",        &In_mrg_cover_row_wik,      WIKI_PARAM_CAP},
  {L"mrg_cover_col",        &In_mrg_cover_col_wik,      WIKI_PARAM_CAP},
  {L"mrg_cover_rest",       &In_mrg_cover_rest_wik,     WIKI_PARAM_CAP},
  {L"mrg_text_pos",         &In_mrg_text_pos_wik,       WIKI_PARAM_CAP},
  {L"line_break",           &In_line_break_wik,         WIKI_PARAM_CAP},
  {L"first_sep",            &In_first_sep_wik,          WIKI_PARAM_CAP},
  {L"link_form",            &In_link_form_wik,          WIKI_PARAM_CAP},
  {L"link_pct",             &In_link_pct_wik,           WIKI_PARAM_CAP},
  {L"link_abs",             &In_link_abs_wik,           WIKI_PARAM_CAP},
  {L"size_unit",            &In_size_unit_wik,          WIKI_PARAM_CAP},
  {L"sep_spec",             &In_sep_spec_wik,           WIKI_PARAM_CAP},
  {L"text_wrap",            &In_text_wrap_wik,          WIKI_PARAM_CAP},
  {L"table_line",           &In_table_line_wik,         WIKI_PARAM_CAP},
};
static_assert(sizeof wiki_keys / sizeof wiki_keys[0] == WIKI_KEY_COUNT,
              "wiki_keys and WIKI_KEY_COUNT differ");

/* One replacement entry is these three keys with the same digit. */
const CHENGE_KEY chenge_keys[] = {
  /* stem               records */
  {L"code_chenge_m",    In_code_chenge_m_wik},
  {L"code_chenge_o",    In_code_chenge_o_wik},
  {L"code_chenge_r",    In_code_chenge_r_wik},
};
static_assert(sizeof chenge_keys / sizeof chenge_keys[0] == CHENGE_KEY_COUNT,
              "chenge_keys and CHENGE_KEY_COUNT differ");

/* Read one key of section Param into p->text (default empty) and clear
** the split fields, which only KeySep sets. */
static void ParmRead(const wchar_t *name, IN_PARM *p, int capacity)
{
  memset(p, 0, sizeof *p);
  GetProfileWrapp(PROF_LOOKUP, nullptr, L"Param", name, L"", p->text, capacity);
}

/*
** Read the Wiki keys of section Param from the loaded settings text:
** cntl_char, the markup keys, then the replacement entries until the
** first one whose match text is empty; In_code_chenge_no counts the
** entries before it.
*/
void ParamGet(void)
{
  wchar_t key[32];

  GetProfileWrapp(PROF_LOOKUP, nullptr, L"Param", L"cntl_char", L"@",
                  In_cntl_char, WIKI_CNTL_CAP);
  for (int k = 0; k < WIKI_KEY_COUNT; k++)
    ParmRead(wiki_keys[k].name, wiki_keys[k].parm, wiki_keys[k].capacity);
  In_code_chenge_no = WIKI_CHENGE_MAX;
  for (int i = 0; i < WIKI_CHENGE_MAX; i++) {
    for (const CHENGE_KEY &ck : chenge_keys) {
      swprintf(key, sizeof key / sizeof key[0], L"%ls%d", ck.stem, i + 1);
      ParmRead(key, &ck.parms[i], WIKI_PARAM_CAP);
    }
    if (In_code_chenge_m_wik[i].text[0] == L'\0') {
      In_code_chenge_no = i;
      break;
    }
  }
}

/* ------------------------------------------------------------------ */
/* Split                                                              */
/* ------------------------------------------------------------------ */

/* Number of placeholder tokens %d %c %s %x that start at an index in
** [from, to) of text; a token may end at index to. */
static int32_t TokenCount(const wchar_t *text, int32_t from, int32_t to)
{
  int32_t n = 0;

  for (int32_t k = from; k < to; k++)
    if (text[k] == L'%' && text[k + 1] != L'\0' && wcschr(L"dcsx", text[k + 1]))
      n++;
  return n;
}

/* Divide p of length len at index i, where the control character was. */
static void SplitAt(IN_PARM *p, int32_t i, int32_t len)
{
  p->text[i] = L'\0';
  p->sep_pos = i + 1;
  if (i == 0)
    p->head_flag = 0;
  if (i == len - 1)
    p->tail_flag = 0;
  p->head_fmt_no = TokenCount(p->text, 0, i + 1);
  p->tail_fmt_no = TokenCount(p->text, i + 1, len);
}

void KeySep(IN_PARM *p, const wchar_t *cntl)
{
  int32_t len = (int32_t)wcsnlen(p->text, WIKI_PARAM_CAP - 1);
  const wchar_t *at;

  p->text[len] = L'\0';
  p->sep_pos = p->head_flag = p->tail_flag = 0;
  p->head_fmt_no = p->tail_fmt_no = 0;
  if (len == 0)
    return;
  p->head_flag = p->tail_flag = 1;
  at = (cntl[0] != L'\0') ? wcschr(p->text, cntl[0]) : nullptr;
  if (at == nullptr) {
    p->sep_pos = len - 1;
    p->tail_flag = 0;
    p->head_fmt_no = TokenCount(p->text, 0, len - 1);
  } else {
    SplitAt(p, (int32_t)(at - p->text), len);
  }
}

/* ------------------------------------------------------------------ */
/* Fragments                                                          */
/* ------------------------------------------------------------------ */

/* Room for an expanded part: at most 50 tokens of at most 11 characters
** ("-2147483648") in a part of at most 100 characters. */
enum { EXPAND_CAP = WIKI_PARAM_CAP * 6 };

/* Append text to buf (length *len, room EXPAND_CAP) as far as it fits. */
static void BufPut(wchar_t *buf, size_t *len, const wchar_t *text)
{
  while (*text != L'\0' && *len < EXPAND_CAP - 1)
    buf[(*len)++] = *text++;
  buf[*len] = L'\0';
}

enum { TOKEN_FILLED = 0, TOKEN_LITERAL = -1 };   /* results of TokenText */

/* Write into piece the colour rgb for token letter t.  Returns
** TOKEN_FILLED, or TOKEN_LITERAL for a "%c", which a colour has not. */
static int ColourToken(wchar_t t, uint32_t rgb, wchar_t *piece)
{
  if (t == L's')
    RGBChar(rgb, piece);
  else if (t == L'd')
    swprintf(piece, 16, L"%u", rgb);
  else if (t == L'x')
    swprintf(piece, 16, L"%x", rgb);
  else
    return TOKEN_LITERAL;
  return TOKEN_FILLED;
}

/* Write into piece the number value for token letter t: decimal for
** "%d" and "%s", hexadecimal for "%x", the character with that code for
** "%c" (nothing when the code is no character). */
static void NumberToken(wchar_t t, int32_t value, wchar_t *piece)
{
  if (t == L'd' || t == L's')
    swprintf(piece, 16, L"%d", value);
  else if (t == L'x')
    swprintf(piece, 16, L"%x", (uint32_t)value);
  else if (value > 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
    piece[0] = (wchar_t)value;
    piece[1] = L'\0';
  }
}

/* Write into piece the expansion of token letter t for value of kind;
** an empty piece for a "%c" whose code is no character.  Returns
** TOKEN_FILLED, or TOKEN_LITERAL when the token is copied as it stands. */
static int TokenText(wchar_t t, int kind, int32_t value, wchar_t *piece)
{
  piece[0] = L'\0';
  if (kind == ATTR_COLOUR)
    return ColourToken(t, (uint32_t)value & 0xFFFFFFu, piece);
  NumberToken(t, value, piece);
  return TOKEN_FILLED;
}

/*
** Expand the tokens of part into buf (EXPAND_CAP characters): each of
** %d %x %c %s is filled with the one value, "%%" gives "%", and every
** other "%" sequence is copied as it stands.  The settings text is never
** used as a format.
*/
static void Expand(const wchar_t *part, int kind, int32_t value, wchar_t *buf)
{
  size_t len = 0;
  wchar_t piece[16];
  wchar_t one[2] = {0, 0};

  buf[0] = L'\0';
  for (const wchar_t *s = part; *s != L'\0'; s++) {
    if (s[0] == L'%' && s[1] == L'%') {
      BufPut(buf, &len, L"%");
      s++;
    } else if (s[0] == L'%' && s[1] != L'\0' && wcschr(L"dcsx", s[1])
               && TokenText(s[1], kind, value, piece) == TOKEN_FILLED) {
      BufPut(buf, &len, piece);
      s++;
    } else {
      one[0] = *s;
      BufPut(buf, &len, one);
    }
  }
}

int MakeAttr(const IN_PARM *p, CHAR_APP *out, int part)
{
  if (part == ATTR_HEAD)
    return CharAppCat(out, p->text);
  if (p->tail_flag == 1)
    return CharAppCat(out, p->text + p->sep_pos);
  return RC_OK;
}

/* Append text with its tokens expanded.  A function of its own, never
** inlined, so that only a part with tokens sets up the expansion room on
** the stack: most parts have none, and the writer comes here for every
** fragment of every cell.  Returns RC_OK or RC_NOMEM. */
__attribute__((noinline)) static int ExpandCat(const wchar_t *text, int kind,
                                               int32_t value, CHAR_APP *out)
{
  wchar_t buf[EXPAND_CAP];

  Expand(text, kind, value, buf);
  return CharAppCat(out, buf);
}

int MakeAttr(const IN_PARM *p, int kind, int32_t value, CHAR_APP *out, int part)
{
  int flag = (part == ATTR_HEAD) ? p->head_flag : p->tail_flag;
  int count = (part == ATTR_HEAD) ? p->head_fmt_no : p->tail_fmt_no;
  const wchar_t *text = (part == ATTR_HEAD) ? p->text : p->text + p->sep_pos;

  if (flag == 0)
    return RC_OK;
  if (count == 0)
    return CharAppCat(out, text);
  return ExpandCat(text, kind, value, out);
}

/* ------------------------------------------------------------------ */
/* Text conversion                                                    */
/* ------------------------------------------------------------------ */

/* Enclose the text a holds in wrap, once before and once after: both
** copies are appended, then the text moves up behind the first one.
** Returns RC_OK, or RC_NOMEM after MSG_MEMOP. */
static int WrapText(CHAR_APP *a, const wchar_t *wrap)
{
  size_t w = wcslen(wrap), n = a->len;

  if (CharAppPut(a, wrap, w) != RC_OK || CharAppPut(a, wrap, w) != RC_OK)
    return RC_NOMEM;
  wmemmove(a->s->str + w, a->s->str, n);
  wmemcpy(a->s->str, wrap, w);
  return RC_OK;
}

/* Is entry i in wrap mode ("all")? */
static int WrapMode(int i)
{
  return wcscmp(In_code_chenge_r_wik[i].text, L"all") == 0;
}

/*
** Replace step of the conversion: append to a the output text of every
** replace-mode entry whose match text starts at p (several all apply, in
** entry order), or the character itself when none does; mark the
** wrap-mode entries that match.  Returns RC_OK, or RC_NOMEM after MSG_MEMOP.
*/
static int ReplaceAt(CHAR_APP *a, const wchar_t *p, int n, int *mark)
{
  int replaced = 0;

  for (int i = 0; i < n; i++) {
    const wchar_t *m = In_code_chenge_m_wik[i].text;
    if (wcsncmp(p, m, wcslen(m)) != 0)
      continue;
    if (WrapMode(i)) {
      mark[i] = 1;
      continue;
    }
    if (CharAppCat(a, In_code_chenge_o_wik[i].text) != RC_OK)
      return RC_NOMEM;
    replaced = 1;
  }
  return replaced ? RC_OK : CharAppPut(a, p, 1);
}

/*
** Wrap step: every marked entry encloses the whole text, later ones
** around earlier ones; an entry with the same output text as an earlier
** marked one wraps only once.  Returns RC_OK, or RC_NOMEM after MSG_MEMOP.
*/
static int WrapMarked(CHAR_APP *a, int n, int *mark)
{
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++)
      if (mark[i] && mark[j]
          && wcscmp(In_code_chenge_o_wik[i].text, In_code_chenge_o_wik[j].text) == 0)
        mark[j] = 0;
  for (int i = 0; i < n; i++)
    if (mark[i] && WrapText(a, In_code_chenge_o_wik[i].text) != RC_OK)
      return RC_NOMEM;
  return RC_OK;
}

/* The replacement entries in use, 0 .. WIKI_CHENGE_MAX. */
static int EntriesInUse(void)
{
  int n = In_code_chenge_no;

  return n < 0 ? 0 : n > WIKI_CHENGE_MAX ? WIKI_CHENGE_MAX : n;
}

/* The replace step over text[from, to): matches may run on past `to`,
** as over the whole text.  Returns RC_OK or RC_NOMEM. */
static int SpanConv(CHAR_APP *a, const wchar_t *text, size_t from, size_t to, int n,
                    int *mark)
{
  for (size_t i = from; i < to; i++)
    if (ReplaceAt(a, text + i, n, mark) != RC_OK)
      return RC_NOMEM;
  return RC_OK;
}

/*
** Replace mode puts the output text in place of the character at every
** position where the match text starts; wrap mode ("all") encloses the
** whole text after the scan.  The scan advances by one character after
** every match.  out must own a buffer; it grows before anything is
** written.
*/
int Cell_char_conv(CHAR_LEN src, CHAR_LEN *out)
{
  const wchar_t *text = (src.size > 0 && src.str != nullptr) ? src.str : L"";
  int n = EntriesInUse();
  int mark[WIKI_CHENGE_MAX] = {0};
  CHAR_APP a;

  out->str[0] = L'\0';
  CharAppOpen(&a, out);
  if (SpanConv(&a, text, 0, wcslen(text), n, mark) != RC_OK)
    return RC_NOMEM;
  return WrapMarked(&a, n, mark);
}

/* What a URL never holds as it stands: a wiki engine ends a URL there. */
static const wchar_t UrlNever[] = L"\"<>";

/* url onto a with every blank, control, character of UrlNever and of
** link_pct percent-encoded.  Returns RC_OK or RC_NOMEM. */
static int UrlPut(CHAR_APP *a, const wchar_t *url)
{
  wchar_t pct[4];

  for (const wchar_t *p = url; *p != L'\0'; p++) {
    int enc = *p <= L' ' || *p == 0x7F || wcschr(UrlNever, *p) != nullptr
              || (*p < 0x80 && wcschr(In_link_pct_wik.text, *p) != nullptr);
    if (enc)
      swprintf(pct, 4, L"%%%02X", (unsigned)*p);
    if ((enc ? CharAppPut(a, pct, 3) : CharAppPut(a, p, 1)) != RC_OK)
      return RC_NOMEM;
  }
  return RC_OK;
}

static const wchar_t MailScheme[] = L"mailto:";   /* dropped by "%a" */

/* The URL as "%a" writes it: without a leading "mailto:" (any case), for
** a dialect that takes a bare address as a mail link. */
static const wchar_t *Address(const wchar_t *url)
{
  size_t n = wcslen(MailScheme);

  for (size_t i = 0; i < n; i++)
    if (url[i] == L'\0' || towlower((wint_t)url[i]) != (wint_t)MailScheme[i])
      return url;
  return url + n;
}

/* link_form onto a: "%u" the URL, "%a" the URL without "mailto:", "%t"
** the converted text, "%%" a "%"; anything else as it stands.  Returns
** RC_OK or RC_NOMEM. */
static int LinkForm(CHAR_APP *a, const wchar_t *url, const wchar_t *text)
{
  for (const wchar_t *f = In_link_form_wik.text; *f != L'\0'; f++) {
    wchar_t k = f[0] == L'%' ? f[1] : L'\0';
    int r = k == L'u' ? UrlPut(a, url) : k == L'a' ? UrlPut(a, Address(url))
          : k == L't' ? CharAppCat(a, text) : CharAppPut(a, f, 1);
    if (r != RC_OK)
      return RC_NOMEM;
    if (k == L'u' || k == L'a' || k == L't' || k == L'%')
      f++;                            /* the token's letter, or the second "%" */
  }
  return RC_OK;
}

/* May url be written by link_form?  An allowed one, and with link_abs
** "ON" only one with a scheme. */
static int LinkWritten(const wchar_t *url)
{
  return LinkAllowed(url) && (wcscmp(In_link_abs_wik.text, L"ON") != 0 || LinkAbsolute(url));
}

/*
** The link l of text as link_form writes it, onto a: its characters
** converted like any cell text (into a buffer of their own), and its
** URL.  Returns RC_OK or RC_NOMEM.
*/
static int LinkPut(CHAR_APP *a, const wchar_t *text, const CELL_LINK *l, int n, int *mark)
{
  CHAR_LEN inner;
  CHAR_APP ia;
  int r = RC_NOMEM;

  if (CharLenNewAlloc(&inner, l->len + 1) != RC_OK)
    return RC_NOMEM;
  inner.str[0] = L'\0';
  CharAppOpen(&ia, &inner);
  if (SpanConv(&ia, text, (size_t)l->start, (size_t)(l->start + l->len), n, mark) == RC_OK)
    r = LinkForm(a, l->url, inner.str);
  CharLenFree(&inner);
  return r;
}

/*
** Cell_char_conv for cell c whose text holds hyperlinks: the text
** around them converted as usual, each allowed link written by
** link_form, and the wrap entries around the whole.  A link out of
** order, outside the text or with a scheme not allowed is plain text.
** Returns RC_OK or RC_NOMEM.
*/
static int LinkedConv(const CELL_DATA *c, CHAR_LEN *out)
{
  const wchar_t *t = c->cell_str.str;
  size_t len = wcslen(t), at = 0;
  int n = EntriesInUse();
  int mark[WIKI_CHENGE_MAX] = {0};
  CHAR_APP a;

  out->str[0] = L'\0';
  CharAppOpen(&a, out);
  for (int i = 0; i < c->link_no; i++) {
    const CELL_LINK *l = &c->links[i];
    if (l->start < (int)at || l->len <= 0 || (size_t)l->start + (size_t)l->len > len
        || !LinkWritten(l->url))
      continue;
    if (SpanConv(&a, t, at, (size_t)l->start, n, mark) != RC_OK
        || LinkPut(&a, t, l, n, mark) != RC_OK)
      return RC_NOMEM;
    at = (size_t)l->start + (size_t)l->len;
  }
  if (SpanConv(&a, t, at, len, n, mark) != RC_OK)
    return RC_NOMEM;
  return WrapMarked(&a, n, mark);
}

/* ------------------------------------------------------------------ */
/* Table writer                                                       */
/* ------------------------------------------------------------------ */

static CHAR_APP Out;   /* the appender over out_data while MakeData runs */

/* Split every markup value and the three texts of every entry in use. */
static void SplitAll(void)
{
  for (int k = 0; k < WIKI_KEY_COUNT; k++)
    KeySep(wiki_keys[k].parm, In_cntl_char);
  for (int i = 0; i < In_code_chenge_no && i < WIKI_CHENGE_MAX; i++)
    for (const CHENGE_KEY &ck : chenge_keys)
      KeySep(&ck.parms[i], In_cntl_char);
}

enum { FIXED = 0 };   /* LAYER kind of a fragment written as it stands */

/* A value is given when it was set at all: an opening part, or a control
** character, so that a lone control character gives an empty value that
** still counts. */
static int Given(const IN_PARM *p)
{
  return p->head_flag == 1 || p->sep_pos > 0;
}

/* One fragment around a cell's text: opened before it, closed after. */
typedef struct {
  const IN_PARM *parm;   /* the setting */
  int kind;              /* FIXED, ATTR_NUMBER or ATTR_COLOUR */
  int32_t value;         /* the cell's value for a value fragment */
  int times;             /* how often it is written: 0, 1 or a span */
} LAYER;

enum { LAYER_COUNT = 13 };

/* The vertical alignment fragment of cell c. */
static const IN_PARM *VertOf(const CELL_DATA *c)
{
  return (c->posv == 1) ? &In_cell_posvt_wik
       : (c->posv == 2) ? &In_cell_posvc_wik : &In_cell_posvb_wik;
}

/* The horizontal alignment fragment of cell c, after NumAlign. */
static const IN_PARM *HoriOf(const CELL_DATA *c)
{
  return (c->posh == 3) ? &In_cell_poshr_wik
       : (c->posh == 2) ? &In_cell_poshc_wik : &In_cell_poshl_wik;
}

/*
** The number font_size writes for a size of pt points: pt itself, or
** with size_unit "px" the CSS pixels at 96 dpi, 4/3 of a point, rounded
** half away from zero as a browser rounds a length (14 pt is 19 px).
** Kept within the 32-bit range.
*/
static int32_t SizeValue(int32_t pt)
{
  int64_t px;

  if (wcscmp(In_size_unit_wik.text, L"px") != 0)
    return pt;
  px = ((int64_t)pt * 8 + (pt < 0 ? -3 : 3)) / 6;
  return px > INT32_MAX ? INT32_MAX : px < INT32_MIN ? INT32_MIN : (int32_t)px;
}

/* Does sep_spec carry the spans and alignment?  Then they are written
** in the separator, not around the text. */
static int SpecGiven(void)
{
  return Given(&In_sep_spec_wik);
}

/*
** The fragments of cell c from the outside in: merge markers (once per
** spanned row and column), the spans as numbers (each only above 1),
** vertical alignment, background, text colour, size, horizontal
** alignment, then the font styles the cell has.  A number cell without
** left, centre or right alignment is right-aligned.  With sep_spec
** given, the spans and both alignments are left to the separator.
*/
static void CellLayers(CELL_DATA *c, LAYER *l)
{
  int around = !SpecGiven();

  NumAlign(c);
  const LAYER layers[LAYER_COUNT] = {
    /* setting                    kind         value                   times */
    {&In_cell_mrgv_wik,           FIXED,       0,                      c->mrgv},
    {&In_cell_mrgh_wik,           FIXED,       0,                      c->mrgh},
    {&In_mrg_colspan_wik,         ATTR_NUMBER, c->mrgh,                around && c->mrgh > 1},
    {&In_mrg_rowspan_wik,         ATTR_NUMBER, c->mrgv,                around && c->mrgv > 1},
    {VertOf(c),                   FIXED,       0,                      around},
    {&In_back_color_wik,          ATTR_COLOUR, c->back_color,          1},
    {&In_font_color_wik,          ATTR_COLOUR, c->font_color,          1},
    {&In_font_size_wik,           ATTR_NUMBER, SizeValue(c->font_size), 1},
    {HoriOf(c),                   FIXED,       0,                      around},
    {&In_font_bold_wik,           FIXED,       0,                      c->font_bold != 0},
    {&In_font_underline_wik,      FIXED,       0,                      c->font_underline != 0},
    {&In_font_italic_wik,         FIXED,       0,                      c->font_italic != 0},
    {&In_font_strikethrough_wik,  FIXED,       0,                      c->font_strikethrough != 0},
  };
  memcpy(l, layers, sizeof layers);
}

/* Write part of the fragment l as often as it is due.  Returns RC_OK or RC_NOMEM. */
static int LayerPut(const LAYER *l, int part)
{
  for (int i = 0; i < l->times; i++) {
    int rc = l->kind == FIXED ? MakeAttr(l->parm, &Out, part)
                              : MakeAttr(l->parm, l->kind, l->value, &Out, part);
    if (rc != RC_OK)
      return RC_NOMEM;
  }
  return RC_OK;
}

/* Is text_wrap set to anything but the bare control character? */
static int WrapGiven(void)
{
  return In_text_wrap_wik.head_flag == 1 || In_text_wrap_wik.tail_flag == 1;
}

/*
** Append text line by line: every line (also an empty one, and the one
** after a final line break) between text_wrap's opening and closing
** parts, and every line break (CR LF, a lone CR or LF) as brk, or as it
** stands when brk is null.  Linear in the text.  Returns RC_OK or
** RC_NOMEM.
*/
static int BreakPut(const wchar_t *text, const wchar_t *brk)
{
  const wchar_t *s = text;

  for (;;) {
    size_t n = wcscspn(s, L"\r\n");
    if (MakeAttr(&In_text_wrap_wik, &Out, ATTR_HEAD) != RC_OK
        || CharAppPut(&Out, s, n) != RC_OK
        || MakeAttr(&In_text_wrap_wik, &Out, ATTR_TAIL) != RC_OK)
      return RC_NOMEM;
    s += n;
    if (*s == L'\0')
      return RC_OK;
    n = (s[0] == L'\r' && s[1] == L'\n') ? 2 : 1;
    if ((brk != nullptr ? CharAppCat(&Out, brk) : CharAppPut(&Out, s, n)) != RC_OK)
      return RC_NOMEM;
    s += n;
  }
}

/* The converted text of cell c, its line breaks written as line_break
** when that is given, each of its lines in text_wrap.  Returns RC_OK or
** RC_NOMEM. */
static int CellText(const CELL_DATA *c)
{
  int linked = c->link_no > 0 && In_link_form_wik.text[0] != L'\0';
  int brk = Given(&In_line_break_wik);

  if (c->cell_str.size <= 0)
    return RC_OK;
  if ((linked ? LinkedConv(c, &out_wk_data) : Cell_char_conv(c->cell_str, &out_wk_data))
      != RC_OK)
    return RC_NOMEM;
  if (!brk && !WrapGiven())
    return CharAppCat(&Out, out_wk_data.str);
  return BreakPut(out_wk_data.str, brk ? In_line_break_wik.text : nullptr);
}

/* One span of an anchor that sep_spec's "%m" writes. */
typedef struct {
  const IN_PARM *parm;   /* mrg_colspan or mrg_rowspan */
  int span;              /* its span; written when above 1 */
} SPAN_PART;

/*
** "%m" of sep_spec for cell c: the opening parts of mrg_colspan and
** mrg_rowspan, each only when its span is above 1 and with "%d" that
** span, then the closing part of the last one written, so that a
** dialect's span token ends once ("2.3+").  Nothing when spans is 0 or
** the cell spans nothing.  Returns RC_OK or RC_NOMEM.
*/
static int SpansPut(const CELL_DATA *c, int spans)
{
  const SPAN_PART parts[] = {
    /* setting               span */
    {&In_mrg_colspan_wik,    spans ? c->mrgh : 0},
    {&In_mrg_rowspan_wik,    spans ? c->mrgv : 0},
  };
  const SPAN_PART *last = nullptr;

  for (const SPAN_PART &p : parts) {
    if (p.span <= 1)
      continue;
    if (MakeAttr(p.parm, ATTR_NUMBER, p.span, &Out, ATTR_HEAD) != RC_OK)
      return RC_NOMEM;
    last = &p;
  }
  if (last == nullptr)
    return RC_OK;
  return MakeAttr(last->parm, ATTR_NUMBER, last->span, &Out, ATTR_TAIL);
}

/*
** sep_spec's opening part before cell c: "%m" its spans (only when spans
** is 1: a cell written as itself), "%h" and "%v" the opening parts of its
** horizontal and vertical alignment, "%%" a "%"; anything else as it
** stands.  Returns RC_OK or RC_NOMEM.
*/
static int SpecPut(const CELL_DATA *c, int spans)
{
  for (const wchar_t *f = In_sep_spec_wik.text; *f != L'\0'; f++) {
    wchar_t k = f[0] == L'%' ? f[1] : L'\0';
    int r = k == L'm' ? SpansPut(c, spans)
          : k == L'h' ? MakeAttr(HoriOf(c), &Out, ATTR_HEAD)
          : k == L'v' ? MakeAttr(VertOf(c), &Out, ATTR_HEAD)
          : CharAppPut(&Out, f, 1);
    if (r != RC_OK)
      return RC_NOMEM;
    if (k == L'm' || k == L'h' || k == L'v' || k == L'%')
      f++;                            /* the token's letter, or the second "%" */
  }
  return RC_OK;
}

/* The separator before the place of cell c: sep_spec when given and c
** is not null (the head rule's places have no cell), else first_sep,
** when given, before the first cell written in a row, else cell_sep.
** spans: see SpecPut.  Returns RC_OK or RC_NOMEM. */
static int SepPut(const CELL_DATA *c, int spans, int written)
{
  const IN_PARM *s = (written == 0 && Given(&In_first_sep_wik)) ? &In_first_sep_wik
                                                                : &In_cell_sep_wik;
  if (c != nullptr && SpecGiven())
    return SpecPut(c, spans);
  return MakeAttr(s, &Out, ATTR_HEAD);
}

/*
** Write one cell as itself: separator, the opening parts of its
** fragments from the outside in, the converted text, and the closing
** parts in the reverse order.  *written counts the row's cells written
** so far.  Returns RC_OK or RC_NOMEM.
*/
static int CellWrite(CELL_DATA *c, int *written)
{
  LAYER l[LAYER_COUNT];

  CellLayers(c, l);
  if (SepPut(c, 1, *written) != RC_OK)
    return RC_NOMEM;
  for (int k = 0; k < LAYER_COUNT; k++)
    if (LayerPut(&l[k], ATTR_HEAD) != RC_OK)
      return RC_NOMEM;
  if (CellText(c) != RC_OK)
    return RC_NOMEM;
  for (int k = LAYER_COUNT - 1; k >= 0; k--)
    if (LayerPut(&l[k], ATTR_TAIL) != RC_OK)
      return RC_NOMEM;
  (*written)++;
  return RC_OK;
}

/* What stands in place of a covered cell, by its mrg_pos: the column
** part is 1 in an area's first, 2 in a middle and 3 in its last column,
** the row part 0 in its first, 3 in a middle and 6 in its last row. */
static const IN_PARM *const cover_of[] = {
  /* setting                   mrg_pos */
  nullptr,                     /* 0: not merged */
  nullptr,                     /* 1: the anchor */
  &In_mrg_cover_row_wik,       /* 2: the anchor's row */
  &In_mrg_cover_row_wik,       /* 3: the anchor's row, last column */
  &In_mrg_cover_col_wik,       /* 4: the anchor's column, middle row */
  &In_mrg_cover_rest_wik,      /* 5 */
  &In_mrg_cover_rest_wik,      /* 6 */
  &In_mrg_cover_col_wik,       /* 7: the anchor's column, last row */
  &In_mrg_cover_rest_wik,      /* 8 */
  &In_mrg_cover_rest_wik,      /* 9 */
};
enum { MRG_POS_COUNT = 10 };
static_assert(sizeof cover_of / sizeof cover_of[0] == MRG_POS_COUNT,
              "cover_of and MRG_POS_COUNT differ");

/* The setting of covered cell c; a code beyond the table counts as
** elsewhere in the area. */
static const IN_PARM *CoverOf(const CELL_DATA *c)
{
  if (c->mrg_pos < 2 || c->mrg_pos >= MRG_POS_COUNT)
    return &In_mrg_cover_rest_wik;
  return cover_of[c->mrg_pos];
}

/*
** The covered place of cell c: nothing when setting p is not given (the
** cells after it move left), else the separator (sep_spec without spans)
** and p's opening part, which a lone control character leaves empty.  Returns RC_OK or RC_NOMEM.
*/
static int CoverPut(const CELL_DATA *c, const IN_PARM *p, int *written)
{
  if (!Given(p))
    return RC_OK;
  if (SepPut(c, 0, *written) != RC_OK || MakeAttr(p, &Out, ATTR_HEAD) != RC_OK)
    return RC_NOMEM;
  (*written)++;
  return RC_OK;
}

/* Is a merged area written in the last cell of its first row? */
static int TextRight(void)
{
  return wcscmp(In_mrg_text_pos_wik.text, L"right") == 0;
}

/*
** Write the place of cell c in its row.  A cell outside merged areas and
** an anchor are written as themselves, a covered cell as cover_of says.
** With mrg_text_pos "right" an anchor wider than one column stands as a
** covered cell of its row, and the whole area (its text and fragments)
** is written at that row's last cell (mrg_pos 3).  *anchor holds the
** row's pending anchor; a second anchor before that cell (areas that
** overlap) first writes the pending one there, so no text is lost.
** Returns RC_OK or RC_NOMEM.
*/
static int PlaceWrite(CELL_DATA *c, CELL_DATA **anchor, int *written)
{
  CELL_DATA *a = *anchor;

  if (c->mrg_pos == 1 && c->mrgh > 1 && TextRight()) {
    if (a != nullptr && CellWrite(a, written) != RC_OK)
      return RC_NOMEM;
    *anchor = c;
    return CoverPut(c, &In_mrg_cover_row_wik, written);
  }
  if (c->mrg_pos == 3 && a != nullptr) {
    *anchor = nullptr;
    return CellWrite(a, written);
  }
  if (c->mrg_pos >= 2)
    return CoverPut(c, CoverOf(c), written);
  return CellWrite(c, written);
}

/* Before a row: when row_line has an opening part, that part on a line
** of its own, starting a new line first if the output does not end one. */
static int RowLine(void)
{
  if (In_row_line_wik.text[0] == L'\0')
    return RC_OK;
  if (Out.len > 0 && out_data.str[Out.len - 1] != L'\n'
      && CharAppCat(&Out, L"\n") != RC_OK)
    return RC_NOMEM;
  if (MakeAttr(&In_row_line_wik, &Out, ATTR_HEAD) != RC_OK)
    return RC_NOMEM;
  return CharAppCat(&Out, L"\n");
}

/* After the first row: when head_rule has an opening part, a line that
** repeats separator and head_rule once per cell written in that row. */
static int HeadRule(int cells)
{
  if (In_head_rule_wik.text[0] == L'\0')
    return RC_OK;
  for (int i = 0; i < cells; i++)
    if (SepPut(nullptr, 0, i) != RC_OK || MakeAttr(&In_head_rule_wik, &Out, ATTR_HEAD) != RC_OK)
      return RC_NOMEM;
  if (MakeAttr(&In_cell_sep_wik, &Out, ATTR_HEAD) != RC_OK)
    return RC_NOMEM;
  return CharAppCat(&Out, L"\n");
}

/* The setting that ends a row: row_end when its value was given at all
** (a lone control character leaves it empty but given), else cell_sep. */
static const IN_PARM *RowEnd(void)
{
  return Given(&In_row_end_wik) ? &In_row_end_wik : &In_cell_sep_wik;
}

/* One row: its places, the closing separator and a line feed; *cells
** receives the number of cells written.  Returns RC_OK or RC_NOMEM. */
static int RowWrite(int row, int *cells)
{
  CELL_DATA *anchor = nullptr;

  *cells = 0;
  if (RowLine() != RC_OK)
    return RC_NOMEM;
  for (int col = 0; col < Col_no; col++)
    if (PlaceWrite(&hyo[(long long)Col_no * row + col], &anchor, cells) != RC_OK)
      return RC_NOMEM;
  if (anchor != nullptr && CellWrite(anchor, cells) != RC_OK)
    return RC_NOMEM;                /* no last cell marked: not lost */
  if (MakeAttr(RowEnd(), &Out, ATTR_HEAD) != RC_OK)
    return RC_NOMEM;
  return CharAppCat(&Out, L"\n");
}

/* Every row, with the head rule after the first.  Returns RC_OK or RC_NOMEM. */
static int RowsWrite(void)
{
  int cells;

  for (int row = 0; row < Row_no; row++) {
    if (RowWrite(row, &cells) != RC_OK)
      return RC_NOMEM;
    if (row == 0 && HeadRule(cells) != RC_OK)
      return RC_NOMEM;
  }
  return RC_OK;
}

/*
** Before the table: when table_line has an opening part, that part on a
** line of its own, "%n" the number of columns, "%%" a "%", anything
** else as it stands.  Returns RC_OK or RC_NOMEM.
*/
static int TableLine(void)
{
  wchar_t cols[16];

  if (In_table_line_wik.text[0] == L'\0')
    return RC_OK;
  swprintf(cols, sizeof cols / sizeof cols[0], L"%d", (int)Col_no);
  for (const wchar_t *f = In_table_line_wik.text; *f != L'\0'; f++) {
    wchar_t k = f[0] == L'%' ? f[1] : L'\0';
    if ((k == L'n' ? CharAppCat(&Out, cols) : CharAppPut(&Out, f, 1)) != RC_OK)
      return RC_NOMEM;
    if (k == L'n' || k == L'%')
      f++;                            /* the token's letter, or the second "%" */
  }
  return CharAppCat(&Out, L"\n");
}

/* After the table start: with table_line given, the rows begin on a
** line of their own.  Returns RC_OK or RC_NOMEM. */
static int StartEnd(void)
{
  if (In_table_line_wik.text[0] == L'\0' || Out.len == 0
      || out_data.str[Out.len - 1] == L'\n')
    return RC_OK;
  return CharAppCat(&Out, L"\n");
}

/*
** Write the cell table as Wiki markup into out_data: table_line's line,
** table start from line_color and line_width (the first record's top
** border), one line per row, table end.  An empty table has no first
** record: its border counts as none, black.  Returns RC_OK, or RC_NOMEM
** after a message.
*/
int MakeData(void)
{
  int has_cells = (hyo != nullptr && Row_no > 0 && Col_no > 0);
  int32_t top_width = has_cells ? hyo[0].line_width[SIDE_TOP] : 0;
  int32_t top_color = has_cells ? hyo[0].line_color[SIDE_TOP] : 0;
  const LAYER table[] = {
    /* setting             kind         value      times */
    {&In_line_color_wik,   ATTR_COLOUR, top_color, 1},
    {&In_line_width_wik,   ATTR_NUMBER, top_width, top_width != 0},
  };

  SplitAll();
  SpanSet();
  if (OutCreate() != RC_OK)
    return RC_NOMEM;
  CharAppOpen(&Out, &out_data);
  if (TableLine() != RC_OK
      || LayerPut(&table[0], ATTR_HEAD) != RC_OK
      || LayerPut(&table[1], ATTR_HEAD) != RC_OK
      || StartEnd() != RC_OK
      || (has_cells && RowsWrite() != RC_OK)
      || LayerPut(&table[1], ATTR_TAIL) != RC_OK
      || LayerPut(&table[0], ATTR_TAIL) != RC_OK)
    return RC_NOMEM;
  return RC_OK;
}
