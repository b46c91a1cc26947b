/*
** The colours Calc paints on top of a cell's own: the colour of its
** number format and the look its conditional format gives it.
*/
#ifndef TV_CALCCOLOR_H
#define TV_CALCCOLOR_H

#include <stddef.h>
#include <stdint.h>

#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

#include "CalcCom.h"

/*
** Paint the Row_no x Col_no range at A1 of sheet (in document doc, on
** the server of context ctx) over the captured table t, and over twin
** too when it is not null: a number format's colour becomes the font
** colour; where a conditional format's entry holds, its style's font
** colour, background, bold, italic, underline and strike-out replace
** the cell's own.  A format Calc cannot evaluate on the copy alone, or
** that is broken, leaves its cells as captured.  Spare cells below the
** range serve as helpers and are cleared again.  Returns RC_OK, or
** RC_NOMEM after MSG_NOMEM; never fails on the Office's account.
*/
int CalcColor(const com::sun::star::uno::Reference<com::sun::star::uno::XComponentContext> &ctx,
              const com::sun::star::uno::Reference<com::sun::star::lang::XComponent> &doc,
              const com::sun::star::uno::Reference<com::sun::star::sheet::XSpreadsheet> &sheet,
              CELL_DATA *t, CELL_DATA *twin);

enum {                      /* FormatColorKind results */
  NFC_NONE = 0,             /* the format code names no colour */
  NFC_SIGN = 1,             /* colours by section: sign of the value, or text */
  NFC_VALUE = 2             /* colours under conditions: ask per value */
};

/* Does the number format code s of n characters name a colour, and
** what chooses its section?  Quoted and escaped text is skipped. */
int FormatColorKind(const char16_t *s, size_t n);

typedef struct {
  int seen;                 /* 1: the table had a cell here */
  int font_color;           /* 0xRRGGBB, none written: 0 */
  int back_color;           /* 0xRRGGBB, none written: 0xFFFFFF */
  int8_t bold, italic, underline, strike;   /* 1 where the tag is written */
} CELL_LOOK;

/*
** The first table of Calc's HTML export h (n bytes) into looks, rows x
** cols records in row-major order, its first cell being A1: each cell's
** background, font colour and b, i, u, s tags.  Cells covered by a
** spanning cell, and cells the table does not reach, keep seen 0.
*/
void HtmlLooks(const char *h, size_t n, int rows, int cols, CELL_LOOK *looks);

#endif
