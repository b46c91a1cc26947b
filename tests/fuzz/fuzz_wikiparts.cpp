/*
** Fuzz target: the Wiki writer's pieces on arbitrary values: KeySep on
** a markup value and a control character, both forms of MakeAttr on
** its parts, the table writer on a small table with merged areas under
** arbitrary markup values, and Cell_char_conv with arbitrary
** replacement entries.
*/
#include <fuzzer/FuzzedDataProvider.h>
#include <algorithm>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <wchar.h>

#include "MakeWiki.h"
#include "CalcCom.h"
#include "MsgRecord.h"
#include "Result.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
  (void)argc;
  (void)argv;
  setlocale(LC_ALL, "C.UTF-8");
  return 0;
}

enum {
  TAKE_MAX = 400,     /* bytes of the longest text taken */
  CONV_MAX = 1000     /* bytes of the text converted at most: the entries
                         act per position, a longer text only costs time */
};

/*
** Up to max (at most TAKE_MAX) bytes from fdp into bytes, the way
** ConsumeRandomLengthString takes them (a backslash before any other
** byte ends the text, two give one), without a string on the heap.
** Returns the count.
*/
FUZZ_PLAIN static size_t BytesTake(FuzzedDataProvider &fdp, size_t max, uint8_t *bytes)
{
  size_t n = 0;

  for (size_t i = 0; i < max && fdp.remaining_bytes() != 0; i++) {
    uint8_t c;
    fdp.ConsumeData(&c, 1);
    if (c == '\\' && fdp.remaining_bytes() != 0) {
      fdp.ConsumeData(&c, 1);
      if (c != '\\')
        break;
    }
    bytes[n++] = c;
  }
  return n;
}

/* Wide text of up to max bytes from fdp, cut to cap - 1 characters;
** the rest of out cleared. */
FUZZ_PLAIN static void TextTake(FuzzedDataProvider &fdp, size_t max, wchar_t *out, size_t cap)
{
  uint8_t bytes[TAKE_MAX];
  wchar_t w[TAKE_MAX + 1];
  size_t len = FuzzWideTo(bytes, BytesTake(fdp, max, bytes), w);

  if (len > cap - 1)
    len = cap - 1;
  wmemcpy(out, w, len);
  wmemset(out + len, L'\0', cap - len);
}

/* A markup value; sometimes filling all its room with no terminator. */
FUZZ_PLAIN static void ParmTake(FuzzedDataProvider &fdp, IN_PARM *p)
{
  memset(p, 0, sizeof *p);
  TextTake(fdp, TAKE_MAX, p->text, WIKI_PARAM_CAP);
  if (fdp.ConsumeBool()) {
    size_t len = wcslen(p->text);
    if (len == 0)
      p->text[len++] = L'%';
    for (size_t k = len; k < WIKI_PARAM_CAP; k += len)   /* the text over and over */
      wmemcpy(p->text + k, p->text, std::min(len, (size_t)WIKI_PARAM_CAP - k));
  }
}

/* The split of p must describe its own text. */
static void SplitCheck(const IN_PARM *p, const wchar_t *cntl)
{
  size_t head = wcsnlen(p->text, WIKI_PARAM_CAP);

  if (head >= WIKI_PARAM_CAP || p->sep_pos < 0 || p->sep_pos >= WIKI_PARAM_CAP)
    abort();
  if (p->tail_flag && (p->sep_pos == 0 || p->text[p->sep_pos - 1] != L'\0'))
    abort();
  if (p->tail_flag && wcsnlen(p->text + p->sep_pos, WIKI_PARAM_CAP - p->sep_pos)
                          >= (size_t)(WIKI_PARAM_CAP - p->sep_pos))
    abort();
  if (cntl[0] != L'\0' && wcschr(p->text, cntl[0]) != NULL)
    abort();                 /* the opening part stops before the divider */
}

/* Both forms of MakeAttr on both parts; fixed text must come out as is. */
static void AttrCheck(const IN_PARM *p, int kind, int32_t value)
{
  CHAR_LEN out = {0, NULL};
  CHAR_APP app;

  if (CharLenNewAlloc(&out, 0) != RC_OK)
    return;
  CharAppOpen(&app, &out);
  if (MakeAttr(p, &app, ATTR_HEAD) != RC_OK || wcscmp(out.str, p->text) != 0)
    abort();
  out.str[0] = L'\0';
  CharAppOpen(&app, &out);
  if (MakeAttr(p, &app, ATTR_TAIL) != RC_OK)
    abort();
  if (p->tail_flag && wcscmp(out.str, p->text + p->sep_pos) != 0)
    abort();
  out.str[0] = L'\0';
  CharAppOpen(&app, &out);
  for (int part = ATTR_HEAD; part <= ATTR_TAIL; part++)
    if (MakeAttr(p, kind, value, &app, part) != RC_OK)
      abort();
  CharLenFree(&out);
}

/* A merged area of at most 3 x 3 at a free place of the table, with
** the position codes the Office bridge gives. */
static void AreaTake(FuzzedDataProvider &fdp)
{
  int r0 = fdp.ConsumeIntegralInRange(0, Row_no - 1), c0 = fdp.ConsumeIntegralInRange(0, Col_no - 1);
  int r1 = r0 + fdp.ConsumeIntegralInRange(0, 2), c1 = c0 + fdp.ConsumeIntegralInRange(0, 2);

  if (r1 >= Row_no || c1 >= Col_no || (r0 == r1 && c0 == c1))
    return;
  for (int m = r0; m <= r1; m++)
    for (int l = c0; l <= c1; l++)
      if (hyo[Col_no * m + l].mrg_pos != 0)
        return;
  for (int m = r0; m <= r1; m++)
    for (int l = c0; l <= c1; l++)
      hyo[Col_no * m + l].mrg_pos = (l == c0 ? 1 : l == c1 ? 3 : 2)
                                    + (m == r0 ? 0 : m == r1 ? 6 : 3);
  int *a = hyo[Col_no * r0 + c0].mrg_area;
  a[MA_COL0] = c0;
  a[MA_COL1] = c1;
  a[MA_ROW0] = r0;
  a[MA_ROW1] = r1;
}

/* A table of up to 5 x 5 cells with short texts (line breaks and
** markup characters likely) and up to three merged areas. */
static int TableTake(FuzzedDataProvider &fdp)
{
  Row_no = fdp.ConsumeIntegralInRange(1, 5);
  Col_no = fdp.ConsumeIntegralInRange(1, 5);
  if (AllocArea() != RC_OK)
    return 0;
  for (int i = 0; i < Row_no * Col_no; i++) {
    wchar_t text[12];
    TextTake(fdp, 16, text, 12);
    if (text[0] != L'\0' && CharLenNewAlloc(&hyo[i].cell_str, (int)wcslen(text)) == RC_OK)
      wcscpy(hyo[i].cell_str.str, text);
    hyo[i].posh = fdp.ConsumeIntegralInRange(0, 5);
    hyo[i].font_bold = fdp.ConsumeBool();
  }
  for (int k = fdp.ConsumeIntegralInRange(0, 3); k > 0; k--)
    AreaTake(fdp);
  return 1;
}

/*
** The table writer with every markup value arbitrary (the text switch
** mrg_text_pos often "right"): it must succeed, and its output must be
** a terminated text within its buffer.
*/
static void WriterCheck(FuzzedDataProvider &fdp, const wchar_t *cntl)
{
  wcsncpy(In_cntl_char, cntl, WIKI_CNTL_CAP - 1);
  In_cntl_char[WIKI_CNTL_CAP - 1] = L'\0';
  for (const WIKI_KEY &k : wiki_keys)
    ParmTake(fdp, k.parm);
  if (fdp.ConsumeBool())
    wcscpy(In_mrg_text_pos_wik.text, L"right");
  if (fdp.ConsumeBool())
    wcscpy(In_size_unit_wik.text, L"px");
  In_code_chenge_no = 0;
  if (!TableTake(fdp)) {
    FreeArea();
    return;
  }
  if (MakeData() != RC_OK || out_data.str == NULL
      || wcsnlen(out_data.str, (size_t)out_data.size + 1) > (size_t)out_data.size)
    abort();
  FreeArea();
  CharLenFree(&out_data);
  Out_alloc = 0;
}

/* Cell_char_conv with the entries in use; no entries must copy the text. */
static void ConvCheck(FuzzedDataProvider &fdp, const wchar_t *cntl)
{
  CHAR_LEN src = {0, NULL}, out = {0, NULL};
  std::string s;
  wchar_t *w;
  int split = fdp.ConsumeBool();

  In_code_chenge_no = fdp.ConsumeIntegralInRange<int32_t>(-1, WIKI_CHENGE_MAX + 1);
  for (int i = 0; i < WIKI_CHENGE_MAX; i++) {
    ParmTake(fdp, &In_code_chenge_m_wik[i]);
    ParmTake(fdp, &In_code_chenge_o_wik[i]);
    ParmTake(fdp, &In_code_chenge_r_wik[i]);
    if (fdp.ConsumeBool())
      wcscpy(In_code_chenge_r_wik[i].text, L"all");
    if (split) {                 /* as the writer splits them */
      KeySep(&In_code_chenge_m_wik[i], cntl);
      KeySep(&In_code_chenge_o_wik[i], cntl);
      KeySep(&In_code_chenge_r_wik[i], cntl);
    } else {
      In_code_chenge_m_wik[i].text[WIKI_PARAM_CAP - 1] = L'\0';
      In_code_chenge_o_wik[i].text[WIKI_PARAM_CAP - 1] = L'\0';
      In_code_chenge_r_wik[i].text[WIKI_PARAM_CAP - 1] = L'\0';
    }
  }
  s = fdp.ConsumeRemainingBytesAsString();
  if (s.size() > CONV_MAX)
    s.resize(CONV_MAX);
  w = FuzzWide((const uint8_t *)s.data(), s.size());
  if (w == NULL)
    return;
  src.str = w;
  src.size = (int32_t)wcslen(w);
  if (CharLenNewAlloc(&out, (int)(s.size() % 7)) != RC_OK) {
    free(w);
    return;
  }
  if (Cell_char_conv(src, &out) != RC_OK)
    abort();
  if (wcsnlen(out.str, (size_t)out.size + 1) > (size_t)out.size)
    abort();
  if (In_code_chenge_no <= 0 && wcscmp(out.str, w) != 0)
    abort();
  CharLenFree(&out);
  free(w);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  FuzzedDataProvider fdp(data, size);
  wchar_t cntl[WIKI_CNTL_CAP];
  IN_PARM p;
  int kind;
  int32_t value;

  MsgReset();
  TextTake(fdp, 8, cntl, WIKI_CNTL_CAP);
  ParmTake(fdp, &p);
  kind = fdp.ConsumeBool() ? ATTR_COLOUR : ATTR_NUMBER;
  value = fdp.ConsumeIntegral<int32_t>();
  KeySep(&p, cntl);
  SplitCheck(&p, cntl);
  AttrCheck(&p, kind, value);
  WriterCheck(fdp, cntl);
  ConvCheck(fdp, cntl);
  return 0;
}
