/*
** The batched reading of the pasted range: every text in one call, the
** formats once per group of identically formatted cells, and the choice
** of reading with the colours painted over it.
*/
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <rtl/ustring.hxx>
#include <rtl/ustrbuf.hxx>
#include <utility>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/io/XSequenceOutputStream.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XCellRangeFormula.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XUniqueCellFormatRangesSupplier.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XCell.hpp>

#include "Office.h"
#include "CalcSDK.h"
#include "CalcColor.h"
#include "MsgDisp.h"
#include "Result.h"

using rtl::OUStringBuffer;

int Capture_way = CAPTURE_RANGE;   /* the reading CalcAcc uses */
CELL_DATA *Cell_ref = NULL;        /* CAPTURE_BOTH: the per-cell table */
double Capture_secs = 0.0;         /* wall time of the last capture */

/* One group of identically formatted cells in the batched reading. */
typedef struct {
  CELL_DATA look;   /* format fields shared by the group's cells */
  int span_w;       /* >0: each cell anchors a merged area this wide */
  int span_h;       /* ... and this high */
} FORMAT_GROUP;

enum {              /* cell map values besides a group's index */
  GROUP_CELL = -1,  /* in no group: read the per-cell way */
  GROUP_RICH = -2   /* rich text: read the per-cell way */
};

/* The format fields of the group's look into the record. */
static void FormatCopy(CELL_DATA *rec, const CELL_DATA *look)
{
  memcpy(rec->line_width, look->line_width, sizeof rec->line_width);
  memcpy(rec->line_color, look->line_color, sizeof rec->line_color);
  memcpy(rec->line_double, look->line_double, sizeof rec->line_double);
  rec->posh = look->posh;
  rec->posv = look->posv;
  rec->font_color = look->font_color;
  rec->font_size = look->font_size;
  rec->font_bold = look->font_bold;
  rec->font_italic = look->font_italic;
  rec->font_underline = look->font_underline;
  rec->font_strikethrough = look->font_strikethrough;
  rec->back_color = look->back_color;
}

/*
** Mark in the cell map every cell of the range whose text carries its
** own character formats: those are read the per-cell way, since their
** font comes from a text cursor, not from the cell's format.
*/
static void RichMark(const Reference<css::sheet::XCellRangesQuery> &q, int *map)
{
  Reference<css::sheet::XSheetCellRanges> rich =
    q->queryContentCells(css::sheet::CellFlags::FORMATTED);
  if (!rich.is())
    throw css::uno::RuntimeException("no rich text query");
  Sequence<css::table::CellRangeAddress> ra = rich->getRangeAddresses();

  for (sal_Int32 i = 0; i < ra.getLength(); i++)
    for (int m = ra[i].StartRow; m <= ra[i].EndRow && m < Row_no; m++)
      for (int l = ra[i].StartColumn; l <= ra[i].EndColumn && l < Col_no; l++)
        if (m >= 0 && l >= 0)
          map[Col_no * m + l] = GROUP_RICH;
}

/*
** Read the group's look and its merge from one of its cells at row j,
** column k, the per-cell way.  The group's cells share every cell
** attribute, merge span included, so when that cell anchors a merged
** area, every cell of the group anchors one of the same size.
*/
static void GroupLook(FORMAT_GROUP *g, int j, int k)
{
  Reference<css::table::XCell> cell = ClSheet->getCellByPosition(k, j);
  if (!cell.is())
    throw css::uno::RuntimeException("no cell");
  Reference<XPropertySet> cp(cell, UNO_QUERY_THROW);
  CellFormat(cell, cp, &g->look);
  CellFrame(cp, &g->look);

  css::table::CellRangeAddress a = MergedArea(cell);
  g->span_w = g->span_h = 0;
  if ((a.StartColumn != a.EndColumn || a.StartRow != a.EndRow)
      && a.StartColumn == k && a.StartRow == j) {
    g->span_w = a.EndColumn - a.StartColumn + 1;
    g->span_h = a.EndRow - a.StartRow + 1;
  }
}

/*
** Enter group gi in the cell map for each of its cells that is not
** read the per-cell way, and read its look from the first such cell.
** A group of rich-text cells only needs no look.
*/
static void GroupRead(const Reference<css::sheet::XSheetCellRanges> &rs,
                      int gi, FORMAT_GROUP *g, int *map)
{
  Sequence<css::table::CellRangeAddress> ra = rs->getRangeAddresses();
  int fj = -1, fk = -1;

  for (sal_Int32 i = 0; i < ra.getLength(); i++)
    for (int m = ra[i].StartRow; m <= ra[i].EndRow && m < Row_no; m++)
      for (int l = ra[i].StartColumn; l <= ra[i].EndColumn && l < Col_no; l++) {
        int *c = &map[Col_no * m + l];
        if (m < 0 || l < 0 || *c == GROUP_RICH)
          continue;
        *c = gi;
        if (fj < 0) {
          fj = m;
          fk = l;
        }
      }
  if (fj >= 0)
    GroupLook(g, fj, fk);
}

/*
** The cell map (group per cell, GROUP_CELL or GROUP_RICH) and the
** groups of the pasted range: rich-text cells first, then one look per
** group of identically formatted cells.  Returns RC_OK, or RC_NOMEM after
** MSG_NOMEM;
** *map and *groups belong to the caller either way.
*/
static int GroupsGet(const Reference<css::table::XCellRange> &range, int **map,
                     FORMAT_GROUP **groups)
{
  size_t n = (size_t)Row_no * (size_t)Col_no;
  Reference<css::sheet::XUniqueCellFormatRangesSupplier> us(range, UNO_QUERY_THROW);
  Reference<css::sheet::XCellRangesQuery> q(range, UNO_QUERY_THROW);
  Reference<css::container::XIndexAccess> ia = us->getUniqueCellFormatRanges();
  sal_Int32 count;

  if (!ia.is())
    throw css::uno::RuntimeException("no format ranges");
  count = ia->getCount();
  *map = (int *)malloc(n * sizeof(int));
  *groups = (FORMAT_GROUP *)calloc(count > 0 ? (size_t)count : 1, sizeof(FORMAT_GROUP));
  if (*map == NULL || *groups == NULL) {
    MessageDisp(MSG_NOMEM);
    return RC_NOMEM;
  }
  for (size_t i = 0; i < n; i++)
    (*map)[i] = GROUP_CELL;   /* a cell in no group is read by itself */
  RichMark(q, *map);
  for (sal_Int32 g = 0; g < count; g++) {
    Reference<css::sheet::XSheetCellRanges> rs(ia->getByIndex(g), UNO_QUERY_THROW);
    GroupRead(rs, g, &(*groups)[g], *map);
  }
  return RC_OK;
}

/*
** Every field of the cell at row j, column k from its text f and its
** group's look, the per-cell way for cells outside any group.  Returns
** RC_OK, RC_MERGE_OUT, RC_NOMEM or RC_REPORTED, as CellRead does.
*/
static int BatchRead(const OUString &f, int j, int k, const int *map,
                     const FORMAT_GROUP *groups)
{
  CELL_DATA *rec = &hyo[Col_no * j + k];
  int gi = map[Col_no * j + k];
  css::table::CellRangeAddress a;
  int r;

  if (gi < 0)
    return CellRead(j, k);
  if ((r = TextStore(ShownText() ? f : FormulaText(f), rec)) != RC_OK)
    return r;
  FormatCopy(rec, &groups[gi].look);
  if (Row_no == 1 && Col_no == 1) {
    rec->mrg_pos = 0;
    return RC_OK;
  }
  if (rec->mrg_pos != 0 || groups[gi].span_w == 0)
    return RC_OK;
  a.Sheet = 0;
  a.StartColumn = k;
  a.StartRow = j;
  a.EndColumn = k + groups[gi].span_w - 1;
  a.EndRow = j + groups[gi].span_h - 1;
  return AreaStore(a, j, k);
}

/* The text filter's options: tab, '"', UTF-8, from line 1, standard
** columns, system language, no quotes forced, special numbers, cell
** contents as shown, no formulas, spaces kept. */
static const char CsvOptions[] = "9,34,76,1,,0,false,true,true,false,false";

/*
** The scratch sheet written by Calc's text filter with the contents as
** shown, as UTF-8 bytes.  One remote store and one read, whatever the
** size.  Throws the Office's exceptions.
*/
static Sequence<sal_Int8> ShownBytes(void)
{
  Reference<css::lang::XMultiComponentFactory> smgr = ClContext->getServiceManager();
  Reference<css::io::XSequenceOutputStream> out(
    smgr->createInstanceWithContext("com.sun.star.io.SequenceOutputStream", ClContext),
    UNO_QUERY_THROW);
  Reference<css::frame::XStorable> doc(ClDoc, UNO_QUERY_THROW);
  Sequence<PropertyValue> args(3);

  args[0] = Prop("FilterName", Any(OUString("Text - txt - csv (StarCalc)")));
  args[1] = Prop("FilterOptions", Any(OUString::createFromAscii(CsvOptions)));
  args[2] = Prop("OutputStream", Any(Reference<css::io::XOutputStream>(out, UNO_QUERY_THROW)));
  doc->storeToURL("private:stream", args);
  return out->getWrittenBytes();
}

/*
** The field of the text that starts at *i: up to the next tab or line
** end, or, when it opens with '"', up to the closing '"' with '""'
** read as one '"'.  *i is left on the character that ends the field.
*/
static OUString CsvField(const OUString &t, sal_Int32 *i)
{
  OUStringBuffer f;
  sal_Int32 n = t.getLength();

  if (*i < n && t[*i] == '"') {
    for ((*i)++; *i < n; (*i)++) {
      if (t[*i] == '"' && *i + 1 < n && t[*i + 1] == '"')
        (*i)++;
      else if (t[*i] == '"')
        break;
      f.append(t[*i]);
    }
    (*i)++;
  }
  for (; *i < n && t[*i] != '\t' && t[*i] != '\n' && t[*i] != '\r'; (*i)++)
    f.append(t[*i]);
  return f.makeStringAndClear();
}

/*
** Split the text written by ShownBytes into Row_no rows of Col_no
** fields: a tab ends a field, a line end (LF or CR LF) a row.  Fields
** and rows the text does not reach stay empty; the text leaves out the
** empty rows and columns after the last content.
*/
static Sequence<Sequence<OUString>> CsvSplit(const Sequence<sal_Int8> &bytes)
{
  OUString t((const char *)bytes.getConstArray(), bytes.getLength(),
             RTL_TEXTENCODING_UTF8);
  Sequence<Sequence<OUString>> rows(Row_no);
  sal_Int32 i = 0;

  for (int j = 0; j < Row_no; j++) {
    Sequence<OUString> &row = rows[j];
    row.realloc(Col_no);
    for (int k = 0; i < t.getLength() && t[i] != '\n'; k++) {
      OUString f = CsvField(t, &i);
      if (k < Col_no)
        row[k] = f;
      if (i < t.getLength() && t[i] == '\t')
        i++;
      else if (i < t.getLength() && t[i] == '\r')
        i++;
    }
    i++;                                 /* past the line feed */
  }
  return rows;
}

/*
** The texts of the Row_no x Col_no range: the formula texts, or with
** shown_text on the texts as Calc shows them.  Throws when the Office
** gives an array of another size.
*/
static Sequence<Sequence<OUString>> RangeTexts(const Reference<css::table::XCellRange> &range)
{
  Sequence<Sequence<OUString>> texts;

  if (ShownText())
    return CsvSplit(ShownBytes());
  texts = Reference<css::sheet::XCellRangeFormula>(range, UNO_QUERY_THROW)->getFormulaArray();
  if (texts.getLength() != Row_no)
    throw css::uno::RuntimeException("formula array of another size");
  for (const Sequence<OUString> &row : std::as_const(texts))
    if (row.getLength() != Col_no)
      throw css::uno::RuntimeException("formula array of another size");
  return texts;
}

/* num_flag 1 in every cell of the ranges rs (table coordinates). */
static void NumberRanges(const Reference<css::sheet::XSheetCellRanges> &rs)
{
  if (!rs.is())
    throw css::uno::RuntimeException("no number query");
  Sequence<css::table::CellRangeAddress> ra = rs->getRangeAddresses();

  for (sal_Int32 i = 0; i < ra.getLength(); i++)
    for (int m = ra[i].StartRow; m <= ra[i].EndRow && m < Row_no; m++)
      for (int l = ra[i].StartColumn; l <= ra[i].EndColumn && l < Col_no; l++)
        if (m >= 0 && l >= 0)
          hyo[Col_no * m + l].num_flag = 1;
}

/* The number flags of the range in two queries: value cells (dates and
** times included) and formula cells with a number result. */
static void NumbersMark(const Reference<css::table::XCellRange> &range)
{
  Reference<css::sheet::XCellRangesQuery> q(range, UNO_QUERY_THROW);

  NumberRanges(q->queryContentCells(css::sheet::CellFlags::VALUE
                                    | css::sheet::CellFlags::DATETIME));
  NumberRanges(q->queryFormulaCells(css::sheet::FormulaResult::VALUE));
}

/* Every row of texts through BatchRead, with the row end's cancel check
** and progress.  Returns what BatchRead or RowEnd returns. */
static int RowsRead(const Sequence<Sequence<OUString>> &texts, const int *map,
                    const FORMAT_GROUP *groups)
{
  int step = PROGRESS_SPAN / (Row_no > 0 ? Row_no : 1);
  int r = RC_OK;

  for (int j = 0; r == RC_OK && j < Row_no; j++) {
    for (int k = 0; r == RC_OK && k < Col_no; k++)
      r = BatchRead(texts[j][k], j, k, map, groups);
    if (r == RC_OK)
      r = RowEnd(j, step);
  }
  return r;
}

/*
** The batched reading of the Row_no x Col_no range at A1 into hyo: all
** texts in one call, cell and character formats once per group of
** identically formatted cells, merged areas from the groups' spans,
** rich-text cells the per-cell way, and with shown_text on the number
** flags in two queries.  Fills the same fields, in the same cell order,
** with the same messages, results, cancel checks and progress as
** CellCapture.  Never throws.
*/
static int RangeCapture(void)
{
  int *map = NULL;
  FORMAT_GROUP *groups = NULL;
  int r;

  try {
    Reference<css::table::XCellRange> range =
      ClSheet->getCellRangeByPosition(0, 0, Col_no - 1, Row_no - 1);
    Sequence<Sequence<OUString>> texts = RangeTexts(range);
    r = GroupsGet(range, &map, &groups);
    if (r == RC_OK && ShownText())
      NumbersMark(range);
    if (r == RC_OK)
      r = RowsRead(texts, map, groups);
  } catch (css::uno::Exception &) {
    r = RC_OFFICE;
  } catch (...) {
    MessageDisp(MSG_NOMEM);
    r = RC_NOMEM;
  }
  free(map);
  free(groups);
  return r;
}

/* Release the per-cell table kept beside hyo by CAPTURE_BOTH. */
void CellRefFree(void)
{
  TableRelease(Cell_ref, (long long)Col_no * Row_no);
  Cell_ref = NULL;
}

/*
** Capture the pasted range the way Capture_way asks.  CAPTURE_BOTH runs
** the per-cell reading, keeps its table as Cell_ref and then runs the
** batched one into a fresh hyo.  Returns what the reading returns.
*/
static int CaptureWay(void)
{
  int r;

  if (Capture_way == CAPTURE_CELL)
    return CellCapture();
  if (Capture_way == CAPTURE_BOTH) {
    if ((r = CellCapture()) != RC_OK)
      return r;
    CellRefFree();
    Cell_ref = hyo;
    hyo = NULL;
    Area_pos = 0;
    if ((r = AllocArea()) != RC_OK)
      return r;
  }
  return RangeCapture();
}

/* Seconds on the monotonic clock. */
static double Now(void)
{
  struct timespec t;

  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* CaptureWay, with shown_text on the colours Calc paints over the
** cells, with its wall time kept in Capture_secs. */
int CaptureRun(void)
{
  double t0 = Now();
  int r = CaptureWay();

  if (r == RC_OK && ShownText())
    r = CalcColor(ClContext, ClDoc, ClSheet, hyo, Cell_ref);

  Capture_secs = Now() - t0;
  TraceStep("capture");
  return r;
}
