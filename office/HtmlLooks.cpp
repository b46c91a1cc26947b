/*
** The looks Calc's HTML export of a sheet shows: each cell's background,
** font colour and b, i, u, s tags, read from the export's first table.
*/
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "CalcColor.h"

/* ---------------------------------------------------------------- */
/* Calc's HTML export                                               */
/* ---------------------------------------------------------------- */

/* Is the text at p (up to end) the tag name t, ended by a blank, '>'
** or '/'?  Case does not matter. */
static int TagIs(const char *p, const char *end, const char *t)
{
  size_t k = strlen(t);

  if ((size_t)(end - p) <= k || strncasecmp(p, t, k) != 0)
    return 0;
  return strchr(" \t\r\n>/", p[k]) != NULL;
}

/* The value of attribute a inside the tag text [p, end): its start,
** with its length in *len, or NULL when the tag has none. */
static const char *AttrFind(const char *p, const char *end, const char *a, size_t *len)
{
  size_t k = strlen(a);

  for (; p + k < end; p++) {
    if (strncasecmp(p, a, k) != 0 || p[k] != '=' || strchr(" \t\r\n", p[-1]) == NULL)
      continue;
    p += k + 1;
    if (p >= end)
      return NULL;
    const char *q = p;
    if (*p == '"')
      for (p++, q = p; q < end && *q != '"'; q++)
        ;
    else
      for (; q < end && strchr(" \t\r\n>", *q) == NULL; q++)
        ;
    *len = (size_t)(q - p);
    return p;
  }
  return NULL;
}

/* Attribute a of the tag [p, end) as "#rrggbb", or def. */
static int AttrColor(const char *p, const char *end, const char *a, int def)
{
  size_t len = 0;
  const char *v = AttrFind(p, end, a, &len);
  char hex[8];

  if (v == NULL || len != 7 || v[0] != '#')
    return def;
  memcpy(hex, v + 1, 6);
  hex[6] = '\0';
  if (strspn(hex, "0123456789abcdefABCDEF") != 6)
    return def;
  return (int)strtol(hex, NULL, 16);
}

/* Attribute a of the tag [p, end) as a span of 1 or more, or 1. */
static int AttrSpan(const char *p, const char *end, const char *a)
{
  size_t len = 0;
  const char *v = AttrFind(p, end, a, &len);
  int s = 0;

  for (size_t i = 0; v != NULL && i < len && i < 7 && v[i] >= '0' && v[i] <= '9'; i++)
    s = s * 10 + (v[i] - '0');
  return s > 0 ? s : 1;
}

typedef struct {            /* where HtmlLooks stands in the table */
  int row, col;             /* the current table row, next free column */
  CELL_LOOK *cell;          /* the look being filled, or NULL */
  int *rest;                /* per column: rows still covered from above */
} HTML_POS;

/* A <td> tag [p, end) at position *h: find its column past the cells
** covered from rows above, mark what it spans and open its look. */
static void CellOpen(const char *p, const char *end, HTML_POS *h, int rows, int cols,
                     CELL_LOOK *looks)
{
  int cs = AttrSpan(p, end, "colspan"), rs = AttrSpan(p, end, "rowspan");

  while (h->col < cols && h->rest[h->col] > 0)
    h->col++;
  h->cell = NULL;
  if (h->row < rows && h->col < cols) {
    h->cell = &looks[cols * h->row + h->col];
    h->cell->seen = 1;
    h->cell->font_color = 0;
    h->cell->back_color = AttrColor(p, end, "bgcolor", 0xFFFFFF);
  }
  for (int k = h->col; k < cols && k < h->col + cs; k++)
    h->rest[k] = rs;
  h->col = std::min(h->col + cs, cols);   /* cells past the last column are not wanted */
}

/* Start of table row: rows covered from above lose one. */
static void RowOpen(HTML_POS *h, int cols)
{
  if (h->row >= 0)
    for (int k = 0; k < cols; k++)
      if (h->rest[k] > 0)
        h->rest[k]--;
  h->row++;
  h->col = 0;
  h->cell = NULL;
}

/* A tag [p, end) inside a cell: font colour (the first one) and the
** b, i, u, s flags. */
static void CellTag(const char *p, const char *end, HTML_POS *h)
{
  if (h->cell == NULL)
    return;
  if (TagIs(p, end, "font") && h->cell->font_color == 0)
    h->cell->font_color = AttrColor(p, end, "color", 0);
  h->cell->bold |= TagIs(p, end, "b");
  h->cell->italic |= TagIs(p, end, "i");
  h->cell->underline |= TagIs(p, end, "u");
  h->cell->strike |= TagIs(p, end, "s") || TagIs(p, end, "strike");
}

/*
** The first table of Calc's HTML export h (n bytes) into looks, rows x
** cols records in row-major order, its first cell being A1: each cell's
** background, font colour and b, i, u, s tags.  Cells covered by a
** spanning cell, and cells the table does not reach, keep seen 0.
*/
void HtmlLooks(const char *h, size_t n, int rows, int cols, CELL_LOOK *looks)
{
  const char *p = h, *end = h + n;
  int *rest = (int *)calloc(cols > 0 ? (size_t)cols : 1, sizeof(int));
  HTML_POS pos = {-1, 0, NULL, rest};
  int in_table = 0;

  memset(looks, 0, (size_t)rows * (size_t)cols * sizeof *looks);
  while (rest != NULL && (p = (const char *)memchr(p, '<', (size_t)(end - p))) != NULL) {
    const char *t = p + 1, *close = (const char *)memchr(t, '>', (size_t)(end - t));
    if (close == NULL)
      break;
    if (TagIs(t, close + 1, "table"))
      in_table = 1;
    else if (in_table && TagIs(t, close + 1, "/table"))
      break;
    else if (in_table && TagIs(t, close + 1, "tr"))
      RowOpen(&pos, cols);
    else if (in_table && TagIs(t, close + 1, "td") && pos.row >= 0)
      CellOpen(t, close, &pos, rows, cols, looks);
    else if (in_table && TagIs(t, close + 1, "/td"))
      pos.cell = NULL;
    else if (in_table)
      CellTag(t, close + 1, &pos);
    p = close + 1;
  }
  free(rest);
}
