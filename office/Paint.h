/*
** What the colour steps share: the paint found for each cell of the
** copied range, and the range of sheet cells they all read.
*/
#ifndef TV_PAINT_H
#define TV_PAINT_H

#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

#include "CalcColor.h"

typedef com::sun::star::uno::Reference<com::sun::star::sheet::XSpreadsheet> SHEET;

/* A colour no number format gives (its transparency byte is set): the
** formatter's answer when the format names no colour for the value. */
const sal_Int32 NO_COLOR = 0x01020304;

enum {                      /* PAINT.cond: what conditional formats say */
  COND_NONE = 0,            /* none with a style covers the cell */
  COND_SHOWN = 1,           /* only formats Calc evaluates on the copy */
  COND_KEPT = 2,            /* one it cannot, or a broken one: as captured */
  COND_TAKEN = 3            /* while LooksTake runs: look found */
};

typedef struct {            /* what is painted over one cell */
  sal_Int32 num_color;      /* the number format's colour, or NO_COLOR */
  int cond;                 /* COND_* */
  CELL_LOOK look;           /* with COND_SHOWN: the look Calc paints */
} PAINT;

/* The range of the sheet's cells from (c0, r0) to (c1, r1). */
com::sun::star::uno::Reference<com::sun::star::table::XCellRange>
Cells(const SHEET &sheet, int c0, int r0, int c1, int r1);

/*
** The number format colours of the Row_no x Col_no range at A1 of sheet
** into paint: for the cells of each group of identically formatted
** cells whose code names a colour, the formatter's colour for the
** cell's value or text.  Throws the Office's exceptions.
*/
void NumberColors(const com::sun::star::uno::Reference<com::sun::star::uno::XComponentContext> &ctx,
                  const com::sun::star::uno::Reference<com::sun::star::lang::XComponent> &doc,
                  const SHEET &sheet, PAINT *paint);

#endif
