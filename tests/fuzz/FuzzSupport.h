/*
** Helpers shared by the fuzz targets: bytes to wide text the way the
** clipboard intake sees it, and a merged area marked in the cell table
** the way the Office bridge marks one.
*/
#ifndef TV_FUZZSUPPORT_H
#define TV_FUZZSUPPORT_H

#include <locale.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "CalcCom.h"

/*
** A harness helper that only copies, fills or decodes bytes: no coverage
** and no compare tracing in it.  Its loops run per character, where the
** tracing costs more time than the code under test and guides nothing
** the code's own coverage does not.
*/
#define FUZZ_PLAIN __attribute__((no_sanitize("coverage")))

/*
** Decode n bytes of UTF-8 into w, which has room for n + 1 characters,
** and terminate it.  A byte that starts no valid sequence stands for the
** character of the same code, so every input gives some text; a zero
** byte ends the text.  Returns the length.
*/
FUZZ_PLAIN static inline size_t FuzzWideTo(const uint8_t *p, size_t n, wchar_t *w)
{
  mbstate_t st;
  size_t k = 0;

  memset(&st, 0, sizeof st);
  for (size_t i = 0; i < n && p[i] != 0;) {
    wchar_t c;
    size_t r;
    if (p[i] < 0x80) {           /* ASCII stands for itself */
      w[k++] = p[i++];
      continue;
    }
    r = mbrtowc(&c, (const char *)p + i, n - i, &st);
    if (r == (size_t)-1 || r == (size_t)-2 || r == 0) {
      memset(&st, 0, sizeof st);
      c = (wchar_t)p[i];
      r = 1;
    }
    w[k++] = c;
    i += r;
  }
  w[k] = L'\0';
  return k;
}

/* FuzzWideTo into a fresh buffer the caller frees; null when memory is
** not had. */
static inline wchar_t *FuzzWide(const uint8_t *p, size_t n)
{
  wchar_t *w = (wchar_t *)malloc((n + 1) * sizeof(wchar_t));

  if (w != NULL)
    FuzzWideTo(p, n, w);
  return w;
}

/*
** Mark rows r0..r1, columns c0..c1 of hyo (inside the table) as one
** merged area, as the Office bridge does: the anchor (r0, c0) holds the
** bounds, every cell of the area its position code (column part 1 first,
** 2 middle, 3 last; row part 0 first, 3 middle, 6 last) and the anchor's
** index.
*/
static inline void FuzzAreaMark(int r0, int c0, int r1, int c1)
{
  int anchor = Col_no * r0 + c0;

  hyo[anchor].mrg_area[MA_COL0] = c0;
  hyo[anchor].mrg_area[MA_COL1] = c1;
  hyo[anchor].mrg_area[MA_ROW0] = r0;
  hyo[anchor].mrg_area[MA_ROW1] = r1;
  for (int m = r0; m <= r1; m++)
    for (int l = c0; l <= c1; l++) {
      CELL_DATA *c = &hyo[(long long)Col_no * m + l];
      int colpart = l == c0 ? 1 : l == c1 ? 3 : 2;
      int rowpart = m == r0 ? 0 : m == r1 ? 6 : 3;
      c->mrg_pos = colpart + rowpart;
      c->mrg_origin = anchor;
    }
}

#endif
