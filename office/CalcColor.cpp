/*
** The colours Calc paints on top of a cell's own: the colour of its
** number format and the look its conditional format gives it.
*/
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <wchar.h>

#include <algorithm>
#include <map>
#include <utility>

#include <rtl/string.hxx>
#include <rtl/ustring.hxx>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/io/XSequenceOutputStream.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/ConditionEntryType.hpp>
#include <com/sun/star/sheet/ConditionFormatOperator.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangeMovement.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XConditionEntry.hpp>
#include <com/sun/star/sheet/XConditionalFormat.hpp>
#include <com/sun/star/sheet/XConditionalFormats.hpp>
#include <com/sun/star/sheet/XFormulaQuery.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSheetOperation.hpp>
#include <com/sun/star/sheet/XUniqueCellFormatRangesSupplier.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/CellAddress.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <com/sun/star/util/XNumberFormatter.hpp>

#include "Office.h"
#include "Paint.h"
#include "CalcCom.h"
#include "MsgDisp.h"
#include "Result.h"

namespace cfo = com::sun::star::sheet::ConditionFormatOperator;
using css::table::CellRangeAddress;
using rtl::OString;



typedef struct {            /* one condition operator */
  sal_Int32 op;             /* ConditionFormatOperator */
  int formulas;             /* operand formulas it reads */
  int on_copy;              /* 1: the copy alone gives Calc's verdict */
} OPERATOR;

/* Condition operators: how many operand formulas each has and whether
** Calc's verdict on the copy is the one it gives on the whole sheet
** (duplicates, ranks and averages look at every cell of the format's
** range, and a copy may hold only part of it). */
static const OPERATOR Operators[] = {
  /* operator                    formulas  on_copy */
  {cfo::EQUAL,                   1,        1},
  {cfo::LESS,                    1,        1},
  {cfo::GREATER,                 1,        1},
  {cfo::LESS_EQUAL,              1,        1},
  {cfo::GREATER_EQUAL,           1,        1},
  {cfo::NOT_EQUAL,               1,        1},
  {cfo::BETWEEN,                 2,        1},
  {cfo::NOT_BETWEEN,             2,        1},
  {cfo::DUPLICATE,               0,        0},
  {cfo::UNIQUE,                  0,        0},
  {cfo::TOP_N_ELEMENTS,          1,        0},
  {cfo::BOTTOM_N_ELEMENTS,       1,        0},
  {cfo::TOP_N_PERCENT,           1,        0},
  {cfo::BOTTOM_N_PERCENT,        1,        0},
  {cfo::ABOVE_AVERAGE,           0,        0},
  {cfo::BELOW_AVERAGE,           0,        0},
  {cfo::ABOVE_EQUAL_AVERAGE,     0,        0},
  {cfo::BELOW_EQUAL_AVERAGE,     0,        0},
  {cfo::ERROR,                   0,        1},
  {cfo::NO_ERROR,                0,        1},
  {cfo::BEGINS_WITH,             1,        1},
  {cfo::ENDS_WITH,               1,        1},
  {cfo::CONTAINS,                1,        1},
  {cfo::NOT_CONTAINS,            1,        1},
  {cfo::EXPRESSION,              1,        1},
};
static_assert(sizeof Operators / sizeof Operators[0] == 25, "one row per operator");

/* Functions whose references are computed while the formula runs, so
** that the cells they reach cannot be known beforehand. */
static const char *const RuntimeRefs[] = {
  /* function name */
  "INDIRECT(",
  "OFFSET(",
};
static_assert(sizeof RuntimeRefs / sizeof RuntimeRefs[0] == 2, "two functions");


/* Cell flags cleared from the helper cells after use. */
static const sal_Int32 HelperFlags = css::sheet::CellFlags::VALUE
  | css::sheet::CellFlags::DATETIME | css::sheet::CellFlags::STRING
  | css::sheet::CellFlags::FORMULA | css::sheet::CellFlags::HARDATTR;

typedef struct {            /* the rectangle of cells the export must show */
  int c0, r0, c1, r1;       /* first and last column and row */
} BOX;

/* ---------------------------------------------------------------- */
/* Conditional formats                                              */
/* ---------------------------------------------------------------- */

/* The range of the sheet's cells from (c0, r0) to (c1, r1). */
Reference<css::table::XCellRange> Cells(const SHEET &sheet, int c0, int r0, int c1, int r1)
{
  return sheet->getCellRangeByPosition(c0, r0, c1, r1);
}

/* Is the cell style name known to the document? */
static int StyleKnown(const Reference<css::lang::XComponent> &doc, const OUString &name)
{
  Reference<css::style::XStyleFamiliesSupplier> fs(doc, UNO_QUERY_THROW);
  Reference<css::container::XNameAccess> styles(
    fs->getStyleFamilies()->getByName("CellStyles"), UNO_QUERY_THROW);

  return !name.isEmpty() && styles->hasByName(name);
}

/* Is the formula text a plain number, which refers to nothing? */
static int NumberLiteral(const OUString &f)
{
  OString a = OUStringToOString(f.trim(), RTL_TEXTENCODING_UTF8);
  char *rest = NULL;

  if (a.isEmpty())
    return 0;
  strtod(a.getStr(), &rest);
  return rest != NULL && *rest == '\0';
}

/* Does the formula text call a function whose references are
** computed at run time? */
static int RuntimeRef(const OUString &f)
{
  OUString u = f.toAsciiUpperCase();

  for (const char *name : RuntimeRefs)
    if (u.indexOf(OUString::createFromAscii(name)) >= 0)
      return 1;
  return 0;
}

/* Is the range a inside the rectangle of columns c0..c1, rows r0..r1
** on sheet s? */
static int Inside(const CellRangeAddress &a, int s, int c0, int r0, int c1, int r1)
{
  return a.Sheet == s && a.StartColumn >= c0 && a.EndColumn <= c1
         && a.StartRow >= r0 && a.EndRow <= r1;
}

/* The sheet's number (its index in the document). */
static int SheetIndex(const SHEET &sheet)
{
  Reference<css::sheet::XCellRangeAddressable> a(Cells(sheet, 0, 0, 0, 0), UNO_QUERY_THROW);
  return a->getRangeAddress().Sheet;
}

/*
** The helper band from row b: does every formula in it give a result
** (no error) and refer only to cells of the copied range (or of the
** band itself, which the precedents always list)?
*/
static int BandClean(const SHEET &sheet, int b)
{
  Reference<css::table::XCellRange> band = Cells(sheet, 0, b, Col_no - 1, b + Row_no - 1);
  Reference<css::sheet::XCellRangesQuery> q(band, UNO_QUERY_THROW);
  Reference<css::sheet::XFormulaQuery> fq(band, UNO_QUERY_THROW);
  int s = SheetIndex(sheet);

  if (q->queryFormulaCells(css::sheet::FormulaResult::ERROR)->getCount() > 0)
    return 0;
  Sequence<CellRangeAddress> pre = fq->queryPrecedents(false)->getRangeAddresses();
  for (const CellRangeAddress &a : std::as_const(pre))
    if (!Inside(a, s, 0, 0, Col_no - 1, Row_no - 1)
        && !Inside(a, s, 0, b, Col_no - 1, b + Row_no - 1))
      return 0;
  return 1;
}

/*
** Write formula f, as the format at base (column c0, row r0) holds it,
** into the band from row b at the base's place, and copy it to the
** corners of every range ra of the format: Calc moves its relative
** references as the format does, so each copy refers to the cells the
** condition reads for that corner, and the corners bound them all.
*/
static void BandFill(const SHEET &sheet, const OUString &f, int c0, int r0, int b,
                     const Sequence<CellRangeAddress> &ra)
{
  Reference<css::table::XCell> seed = sheet->getCellByPosition(c0, b + r0);
  Reference<XPropertySet>(seed, UNO_QUERY_THROW)->setPropertyValue("FormulaLocal",
                                                                   Any("=" + f));
  Reference<css::sheet::XCellRangeMovement> mv(sheet, UNO_QUERY_THROW);
  Reference<css::sheet::XCellRangeAddressable> sa(Cells(sheet, c0, b + r0, c0, b + r0),
                                                  UNO_QUERY_THROW);
  CellRangeAddress from = sa->getRangeAddress();

  for (const CellRangeAddress &a : ra) {
    int corner[2][2] = {{a.StartColumn, a.StartRow}, {a.EndColumn, a.EndRow}};
    for (auto &k : corner) {
      css::table::CellAddress to(from.Sheet, k[0], b + k[1]);
      if (k[0] != c0 || k[1] != r0)
        mv->copyRange(to, from);
    }
  }
}

/*
** Is the operand or condition formula f of a format at base (c0, r0)
** with ranges ra sound: it parses, gives no error, and reads only cells
** of the copied range?  Band number band (counted from the sheet's end)
** holds the helper copies, which are cleared again.
*/
static int FormulaSound(const SHEET &sheet, const OUString &f, int c0, int r0,
                        const Sequence<CellRangeAddress> &ra, int band)
{
  Reference<css::table::XColumnRowRange> cr(sheet, UNO_QUERY_THROW);
  int b = cr->getRows()->getCount() - (band + 1) * Row_no;
  int ok = 0;

  if (NumberLiteral(f))
    return 1;
  if (f.trim().isEmpty() || RuntimeRef(f) || b <= Row_no || c0 >= Col_no || r0 >= Row_no)
    return 0;
  try {
    BandFill(sheet, f, c0, r0, b, ra);
    ok = BandClean(sheet, b);
  } catch (css::uno::Exception &) {
    ok = 0;
  }
  Reference<css::sheet::XSheetOperation>(Cells(sheet, 0, b, Col_no - 1, b + Row_no - 1),
                                         UNO_QUERY_THROW)->clearContents(HelperFlags);
  return ok;
}

/* The row of Operators for operator op, or NULL. */
static const OPERATOR *OperatorRow(sal_Int32 op)
{
  for (const OPERATOR &o : Operators)
    if (o.op == op)
      return &o;
  return NULL;
}

typedef struct {            /* one conditional format, as FormatJudge sees it */
  Sequence<CellRangeAddress> ranges;   /* its ranges, inside the copy */
  int c0, r0;               /* its base: the top-left corner of its ranges */
  int styled;               /* 1: it has an entry that applies a style */
  int *band;                /* the next free helper band */
} FORMAT_SEEN;

/*
** One condition entry e of a format: is its verdict Calc's on the
** whole sheet, and are its operand formulas sound?  Returns 1 or 0.
*/
static int ConditionSound(const SHEET &sheet, const Reference<XPropertySet> &e,
                          FORMAT_SEEN *fs)
{
  static const char *const formula[2] = {"Formula1", "Formula2"};
  sal_Int32 op = -1;
  OUString f;
  const OPERATOR *row = (e->getPropertyValue("Operator") >>= op) ? OperatorRow(op) : NULL;

  if (row == NULL || !row->on_copy)
    return 0;
  for (int i = 0; i < row->formulas; i++)
    if (!(e->getPropertyValue(OUString::createFromAscii(formula[i])) >>= f)
        || !FormulaSound(sheet, f, fs->c0, fs->r0, fs->ranges, (*fs->band)++))
      return 0;
  return 1;
}

/*
** Entry i of format cf: 1 when it is sound (or draws nothing Calc's
** table shows: colour scales, data bars, icon sets), 0 when it makes
** the format one to keep as captured.  Notes in fs whether a style
** entry was seen.
*/
static int EntrySound(const Reference<css::lang::XComponent> &doc, const SHEET &sheet,
                      const Reference<css::sheet::XConditionalFormat> &cf, sal_Int32 i,
                      FORMAT_SEEN *fs)
{
  Reference<css::sheet::XConditionEntry> e(cf->getByIndex(i), UNO_QUERY_THROW);
  sal_Int32 type = e->getType();
  Reference<XPropertySet> ep(e, UNO_QUERY_THROW);
  OUString style;

  if (type != css::sheet::ConditionEntryType::CONDITION
      && type != css::sheet::ConditionEntryType::DATE)
    return 1;
  fs->styled = 1;
  if (!(ep->getPropertyValue("StyleName") >>= style) || !StyleKnown(doc, style))
    return 0;
  return type == css::sheet::ConditionEntryType::DATE || ConditionSound(sheet, ep, fs);
}

/* The format's ranges, cut to the copied range, and its base. */
static void FormatRanges(const Reference<css::sheet::XConditionalFormat> &cf,
                         FORMAT_SEEN *fs)
{
  Reference<XPropertySet> cp(cf, UNO_QUERY_THROW);
  Reference<css::sheet::XSheetCellRanges> rs(cp->getPropertyValue("Range"), UNO_QUERY_THROW);
  Sequence<CellRangeAddress> all = rs->getRangeAddresses();
  sal_Int32 n = 0;

  fs->ranges.realloc(all.getLength());
  fs->c0 = fs->r0 = -1;
  for (CellRangeAddress a : std::as_const(all)) {
    if (fs->c0 < 0 || a.StartColumn < fs->c0)
      fs->c0 = a.StartColumn;
    if (fs->r0 < 0 || a.StartRow < fs->r0)
      fs->r0 = a.StartRow;
    a.EndColumn = std::min<sal_Int32>(a.EndColumn, Col_no - 1);
    a.EndRow = std::min<sal_Int32>(a.EndRow, Row_no - 1);
    if (a.StartColumn <= a.EndColumn && a.StartRow <= a.EndRow)
      fs->ranges.getArray()[n++] = a;
  }
  fs->ranges.realloc(n);
}

/*
** Judge format cf and mark its cells in paint: COND_SHOWN for a sound
** format with a style entry, COND_KEPT for one that is not sound (which
** wins over any other format on the cell), or whose entries cannot be
** read.  A format without style entries marks nothing.  Throws when
** the format's ranges cannot be read.
*/
static void FormatJudge(const Reference<css::lang::XComponent> &doc, const SHEET &sheet,
                        const Reference<css::sheet::XConditionalFormat> &cf, int *band,
                        PAINT *paint)
{
  FORMAT_SEEN fs;
  int sound = 1;

  fs.styled = 0;
  fs.band = band;
  FormatRanges(cf, &fs);
  if (fs.ranges.getLength() == 0 || fs.c0 < 0)
    return;
  try {
    for (sal_Int32 i = 0; sound && i < cf->getCount(); i++)
      sound = EntrySound(doc, sheet, cf, i, &fs);
  } catch (css::uno::Exception &) {
    sound = 0;                          /* an entry that cannot be read */
  }
  if (sound && !fs.styled)
    return;
  for (const CellRangeAddress &a : std::as_const(fs.ranges))
    for (int m = a.StartRow; m <= a.EndRow; m++)
      for (int l = a.StartColumn; l <= a.EndColumn; l++) {
        int *c = &paint[Col_no * m + l].cond;
        *c = sound && *c != COND_KEPT ? COND_SHOWN : COND_KEPT;
      }
}

/* The sheet's conditional formats, or an empty sequence. */
static Sequence<Reference<css::sheet::XConditionalFormat>> Formats(const SHEET &sheet)
{
  Reference<XPropertySet> sp(sheet, UNO_QUERY_THROW);
  Reference<css::sheet::XConditionalFormats> cfs(sp->getPropertyValue("ConditionalFormats"),
                                                 UNO_QUERY);

  if (!cfs.is() || cfs->getLength() == 0)
    return Sequence<Reference<css::sheet::XConditionalFormat>>();
  return cfs->getConditionalFormats();
}

/*
** The scratch document in Calc's HTML export, as bytes.  Two marks, one
** right of the range's first row and one below its first column, make
** the exported table start at A1 even when the range's first row or
** column is empty; they are cleared again.  Throws the Office's
** exceptions.
*/
static Sequence<sal_Int8> SheetHtml(const Reference<css::uno::XComponentContext> &ctx,
                                    const Reference<css::lang::XComponent> &doc,
                                    const SHEET &sheet)
{
  Reference<css::io::XSequenceOutputStream> out(
    ctx->getServiceManager()->createInstanceWithContext(
      "com.sun.star.io.SequenceOutputStream", ctx), UNO_QUERY_THROW);
  Sequence<css::beans::PropertyValue> args(2);
  Reference<css::table::XCell> mark[2] = {
    sheet->getCellByPosition(Col_no, 0), sheet->getCellByPosition(0, Row_no)
  };
  int failed = 0;

  for (auto &m : mark)
    m->setValue(0.0);
  args.getArray()[0].Name = "FilterName";
  args.getArray()[0].Value <<= OUString("HTML (StarCalc)");
  args.getArray()[1].Name = "OutputStream";
  args.getArray()[1].Value <<= Reference<css::io::XOutputStream>(out, UNO_QUERY_THROW);
  try {
    Reference<css::frame::XStorable>(doc, UNO_QUERY_THROW)->storeToURL("private:stream", args);
  } catch (css::uno::Exception &) {
    failed = 1;
  }
  for (auto &m : mark)
    m->setFormula("");
  if (failed)
    throw css::uno::RuntimeException("no HTML export");
  return out->getWrittenBytes();
}

static void PaintForget(PAINT *paint, size_t n, int numbers);

/* Is there room right of and below the range for the marks? */
static int MarkRoom(const SHEET &sheet)
{
  Reference<css::table::XColumnRowRange> cr(sheet, UNO_QUERY_THROW);

  return Col_no < cr->getColumns()->getCount() && Row_no < cr->getRows()->getCount();
}

/*
** The lines the export shows, in order: the numbers of the rows and
** columns that the user did not hide (row_shown, col_shown) and that
** lie in the box, into row_at and col_at, their counts into *rows and
** *cols.
*/
static void ShownLines(const unsigned char *row_shown, const unsigned char *col_shown,
                       const BOX &b, int *row_at, int *rows, int *col_at, int *cols)
{
  *rows = *cols = 0;
  for (int m = b.r0; m <= b.r1; m++)
    if (row_shown[m])
      row_at[(*rows)++] = m;
  for (int l = b.c0; l <= b.c1; l++)
    if (col_shown[l])
      col_at[(*cols)++] = l;
}

/*
** The looks of Calc's HTML export html into paint, for every cell left
** to formats Calc evaluates on the copy; the export shows the lines of
** box b that row_shown and col_shown mark.  Such a cell the export does
** not show (hidden, or covered by a merged area) is kept as captured.
** Returns RC_OK or RC_NOMEM (nothing shown).  Throws the Office's
** exceptions.
*/
static int LooksTake(const Sequence<sal_Int8> &html, const unsigned char *row_shown,
                     const unsigned char *col_shown, const BOX &b, PAINT *paint)
{
  int *row_at = (int *)malloc((size_t)Row_no * sizeof(int));
  int *col_at = (int *)malloc((size_t)Col_no * sizeof(int));
  CELL_LOOK *looks = (CELL_LOOK *)calloc((size_t)Row_no * (size_t)Col_no, sizeof *looks);
  int rows = 0, cols = 0, r = RC_NOMEM;

  if (row_at != NULL && col_at != NULL && looks != NULL) {
    ShownLines(row_shown, col_shown, b, row_at, &rows, col_at, &cols);
    HtmlLooks((const char *)html.getConstArray(), (size_t)html.getLength(), rows, cols,
              looks);
    for (int i = 0; i < rows * cols; i++) {
      PAINT *p = &paint[Col_no * row_at[i / cols] + col_at[i % cols]];
      if (p->cond == COND_SHOWN && looks[i].seen) {
        p->look = looks[i];
        p->cond = COND_TAKEN;
      }
    }
    for (size_t i = 0; i < (size_t)Row_no * (size_t)Col_no; i++)
      paint[i].cond = paint[i].cond == COND_TAKEN ? COND_SHOWN
                    : paint[i].cond == COND_SHOWN ? COND_KEPT : paint[i].cond;
    r = RC_OK;
  }
  free(row_at);
  free(col_at);
  free(looks);
  return r;
}

/* Widen the box by the merged area of table cell i, if it has one. */
static int BoxMerge(BOX *b, const CELL_DATA *t, int i)
{
  const CELL_DATA *a = &t[t[i].mrg_origin];
  BOX w = *b;

  if (t[i].mrg_pos == 0 || t[i].mrg_origin < 0 || t[i].mrg_origin >= Row_no * Col_no)
    return 0;
  w.c0 = std::min(w.c0, a->mrg_area[MA_COL0]);
  w.c1 = std::max(w.c1, a->mrg_area[MA_COL1]);
  w.r0 = std::min(w.r0, a->mrg_area[MA_ROW0]);
  w.r1 = std::max(w.r1, a->mrg_area[MA_ROW1]);
  if (memcmp(&w, b, sizeof w) == 0)
    return 0;
  *b = w;
  return 1;
}

/*
** The smallest rectangle that holds every cell left to the export's
** looks and every merged area reaching into it (from the captured
** table t), so that hiding the lines outside cuts no merged area.
*/
static BOX ShownBox(const PAINT *paint, const CELL_DATA *t)
{
  BOX b = {Col_no, Row_no, -1, -1};
  int grown = 1;

  for (int i = 0; i < Row_no * Col_no; i++)
    if (paint[i].cond == COND_SHOWN) {
      b.c0 = std::min(b.c0, i % Col_no);
      b.c1 = std::max(b.c1, i % Col_no);
      b.r0 = std::min(b.r0, i / Col_no);
      b.r1 = std::max(b.r1, i / Col_no);
    }
  while (grown) {
    grown = 0;
    for (int m = b.r0; m <= b.r1; m++)
      for (int l = b.c0; l <= b.c1; l++)
        grown |= BoxMerge(&b, t, Col_no * m + l);
  }
  return b;
}

/* Show or hide (visible) the rows (rows 1) or columns from..to that
** shown marks as not hidden by the user, run by run. */
static void LinesSet(const SHEET &sheet, int rows, int from, int to,
                     const unsigned char *shown, sal_Bool visible)
{
  for (int a = from; a <= to; a++) {
    int b = a;
    if (!shown[a])
      continue;
    while (b + 1 <= to && shown[b + 1])
      b++;
    Reference<css::table::XColumnRowRange> cr(rows ? Cells(sheet, 0, a, 0, b)
                                                   : Cells(sheet, a, 0, b, 0), UNO_QUERY_THROW);
    Reference<XPropertySet> p(rows ? Reference<XPropertySet>(cr->getRows(), UNO_QUERY_THROW)
                                   : Reference<XPropertySet>(cr->getColumns(), UNO_QUERY_THROW));
    p->setPropertyValue("IsVisible", Any(visible));
    a = b;
  }
}

/* Hide (visible 0) or show again the shown lines outside the box. */
static void OutsideSet(const SHEET &sheet, const BOX &b, const unsigned char *row_shown,
                       const unsigned char *col_shown, sal_Bool visible)
{
  LinesSet(sheet, 1, 0, b.r0 - 1, row_shown, visible);
  LinesSet(sheet, 1, b.r1 + 1, Row_no - 1, row_shown, visible);
  LinesSet(sheet, 0, 0, b.c0 - 1, col_shown, visible);
  LinesSet(sheet, 0, b.c1 + 1, Col_no - 1, col_shown, visible);
}

/* Which rows and columns of the range are not hidden: 1 in row_shown
** and col_shown. */
static void ShownFlags(const SHEET &sheet, unsigned char *row_shown, unsigned char *col_shown)
{
  Reference<css::sheet::XCellRangesQuery> q(Cells(sheet, 0, 0, Col_no - 1, Row_no - 1),
                                            UNO_QUERY_THROW);
  const Sequence<CellRangeAddress> ra = q->queryVisibleCells()->getRangeAddresses();

  memset(row_shown, 0, (size_t)Row_no);
  memset(col_shown, 0, (size_t)Col_no);
  for (const CellRangeAddress &a : ra) {
    for (int m = std::max<sal_Int32>(a.StartRow, 0); m <= a.EndRow && m < Row_no; m++)
      row_shown[m] = 1;
    for (int l = std::max<sal_Int32>(a.StartColumn, 0); l <= a.EndColumn && l < Col_no; l++)
      col_shown[l] = 1;
  }
}

/* Show again the lines OutsideSet hid; a failure leaves them. */
static void OutsideShow(const SHEET &sheet, const BOX &b, const unsigned char *row_shown,
                        const unsigned char *col_shown)
{
  try {
    OutsideSet(sheet, b, row_shown, col_shown, true);
  } catch (css::uno::Exception &) {
  }
}

/*
** Calc's HTML export, with the rows and columns outside the box hidden
** while it runs (the export leaves hidden lines out, which makes it
** only as long as the cells it is wanted for), into paint through
** LooksTake.  The lines are shown again on every way out; an Office
** failure forgets the conditional looks.  Returns RC_OK or RC_NOMEM.
*/
static int BoxLooks(const Reference<css::uno::XComponentContext> &ctx,
                    const Reference<css::lang::XComponent> &doc, const SHEET &sheet,
                    const BOX &b, PAINT *paint)
{
  unsigned char *rs = (unsigned char *)calloc((size_t)Row_no, 1);
  unsigned char *cs = (unsigned char *)calloc((size_t)Col_no, 1);
  int r = RC_NOMEM, hidden = 0;

  try {
    if (rs != NULL && cs != NULL) {
      ShownFlags(sheet, rs, cs);
      hidden = 1;
      OutsideSet(sheet, b, rs, cs, false);
      r = LooksTake(SheetHtml(ctx, doc, sheet), rs, cs, b, paint);
    }
  } catch (css::uno::Exception &) {
    PaintForget(paint, (size_t)Row_no * (size_t)Col_no, 0);
    r = RC_OK;
  }
  if (hidden)
    OutsideShow(sheet, b, rs, cs);
  free(rs);
  free(cs);
  return r;
}

/*
** The conditional formats' looks into paint: judge every format, and
** when a cell is left to formats Calc evaluates on the copy, take the
** look of every such cell from Calc's HTML export.  t is the captured
** table (for its merged areas).  Throws the Office's exceptions;
** returns RC_OK or RC_NOMEM (nothing shown).
*/
static int ConditionLooks(const Reference<css::uno::XComponentContext> &ctx,
                          const Reference<css::lang::XComponent> &doc, const SHEET &sheet,
                          const CELL_DATA *t, PAINT *paint)
{
  size_t n = (size_t)Row_no * (size_t)Col_no;
  int band = 0, any = 0;
  const Sequence<Reference<css::sheet::XConditionalFormat>> all = Formats(sheet);

  for (const auto &cf : all)
    FormatJudge(doc, sheet, cf, &band, paint);
  for (size_t i = 0; i < n; i++)
    any |= paint[i].cond == COND_SHOWN;
  if (!any)
    return RC_OK;
  if (!MarkRoom(sheet)) {               /* no export that starts at A1 */
    PaintForget(paint, n, 0);
    return RC_OK;
  }
  return BoxLooks(ctx, doc, sheet, ShownBox(paint, t), paint);
}

/* ---------------------------------------------------------------- */
/* Painting                                                         */
/* ---------------------------------------------------------------- */

/* A kind kept when the look still has the decoration, else 1 or 0. */
static int KindKeep(int own, int8_t shown)
{
  return !shown ? 0 : own != 0 ? own : 1;
}

/* The paint over the table t of Row_no x Col_no records. */
static void PaintApply(CELL_DATA *t, const PAINT *paint)
{
  for (long long i = 0; i < (long long)Row_no * Col_no; i++) {
    CELL_DATA *c = &t[i];
    const PAINT *p = &paint[i];
    if (p->cond == COND_SHOWN) {
      c->font_color = p->look.font_color;
      c->back_color = p->look.back_color;
      c->font_bold = p->look.bold;
      c->font_italic = p->look.italic;
      c->font_underline = KindKeep(c->font_underline, p->look.underline);
      c->font_strikethrough = KindKeep(c->font_strikethrough, p->look.strike);
    }
    if (p->num_color != NO_COLOR)
      c->font_color = p->num_color & 0xFFFFFF;
  }
}

/* Forget what a failed step found: its part of the paint. */
static void PaintForget(PAINT *paint, size_t n, int numbers)
{
  for (size_t i = 0; i < n; i++)
    if (numbers)
      paint[i].num_color = NO_COLOR;
    else
      paint[i].cond = COND_NONE;
}

/* Both steps into paint, each on its own: an Office failure in one
** forgets that step's part.  t is the captured table.  Returns RC_OK
** or RC_NOMEM (nothing shown). */
static int PaintFind(const Reference<css::uno::XComponentContext> &ctx,
                     const Reference<css::lang::XComponent> &doc, const SHEET &sheet,
                     const CELL_DATA *t, PAINT *paint, size_t n)
{
  int r = RC_OK;

  try {
    r = ConditionLooks(ctx, doc, sheet, t, paint);
  } catch (css::uno::Exception &) {
    PaintForget(paint, n, 0);
  }
  TraceStep("conditions");
  try {
    NumberColors(ctx, doc, sheet, paint);
  } catch (css::uno::Exception &) {
    PaintForget(paint, n, 1);
  }
  TraceStep("numbercolours");
  return r;
}

/*
** Paint the Row_no x Col_no range at A1 of sheet over the captured
** table t, and over twin too when it is not null (see CalcColor.h).
** Returns RC_OK, or RC_NOMEM after MSG_NOMEM.
*/
int CalcColor(const Reference<css::uno::XComponentContext> &ctx,
              const Reference<css::lang::XComponent> &doc, const SHEET &sheet,
              CELL_DATA *t, CELL_DATA *twin)
{
  size_t n = (size_t)(Row_no > 0 ? Row_no : 0) * (size_t)(Col_no > 0 ? Col_no : 0);
  PAINT *paint;
  int r = RC_OK;

  if (n == 0 || t == NULL || !ctx.is() || !doc.is() || !sheet.is())
    return RC_OK;
  if ((paint = (PAINT *)calloc(n, sizeof *paint)) == NULL) {
    MessageDisp(MSG_NOMEM);
    return RC_NOMEM;
  }
  PaintForget(paint, n, 1);
  try {
    r = PaintFind(ctx, doc, sheet, t, paint, n);
  } catch (...) {
    r = RC_NOMEM;
  }
  if (r == RC_OK) {
    PaintApply(t, paint);
    if (twin != NULL)
      PaintApply(twin, paint);
  } else {
    MessageDisp(MSG_NOMEM);
  }
  free(paint);
  return r;
}
