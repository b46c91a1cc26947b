/*
** The per-cell reading of the pasted range: every cell's text, links,
** alignment, fonts, frame and merged area, one remote call after another.
*/
#include <stdlib.h>
#include <rtl/ustring.hxx>
#include <string>
#include <com/sun/star/awt/FontSlant.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRange.hpp>
#include <com/sun/star/table/BorderLine.hpp>
#include <com/sun/star/table/CellHoriJustify.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/TableBorder.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextFieldsSupplier.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>

#include "Office.h"
#include "CalcSDK.h"
#include "GtkMain.h"
#include "MsgDisp.h"
#include "Result.h"

using rtl::OString;

enum { THICK_WIDTH = 80 };   /* a line wider than this is thick */

static const float BOLD_WEIGHT = 150.0f;   /* CharWeight from which text is bold */

/* Float reading of a property: 0 when it is not a number. */
static float FloatGet(const Reference<XPropertySet> &p, const char *name)
{
  float v = 0.0f;
  p->getPropertyValue(OUString::createFromAscii(name)) >>= v;
  return v;
}

/* Int32 reading of a property: def when it is not one. */
static sal_Int32 LongGet(const Reference<XPropertySet> &p, const char *name,
                         sal_Int32 def)
{
  sal_Int32 v = def;
  if (!(p->getPropertyValue(OUString::createFromAscii(name)) >>= v))
    v = def;
  return v;
}

/*
** A cell's text into the record, through UTF-8 and the locale's
** conversion.  Returns RC_OK, RC_NOMEM, or RC_REPORTED after
** MSG_BADCHAR for a character the locale cannot hold.
*/
int TextStore(const OUString &f, CELL_DATA *rec)
{
  int len = f.getLength();
  OString u8 = OUStringToOString(f, RTL_TEXTENCODING_UTF8);
  size_t n;

  if (CharLenNewAlloc(&rec->cell_str, len) != RC_OK)
    return RC_NOMEM;
  n = mbstowcs(rec->cell_str.str, u8.getStr(), (size_t)len);
  if (n == (size_t)-1) {
    MessageDisp(MSG_BADCHAR);
    return RC_REPORTED;
  }
  rec->cell_str.str[n] = L'\0';   /* mbstowcs leaves it out when n == len */
  return RC_OK;
}

/*
** A formula text as the cell holds it: a text cell's formula carries
** Calc's input apostrophe when the text would otherwise read as a
** number, a boolean, or begins with an apostrophe itself (which then
** comes doubled), so exactly one leading apostrophe is dropped.  Values
** and formulas never begin with one.
*/
OUString FormulaText(const OUString &f)
{
  return f.startsWith("'") ? f.copy(1) : f;
}

/* Is the cell a number: a value, or a formula with a number result? */
static int NumberCell(const Reference<css::table::XCell> &cell)
{
  css::table::CellContentType t = cell->getType();
  Reference<XPropertySet> cp(cell, UNO_QUERY_THROW);

  if (t == css::table::CellContentType_VALUE)
    return 1;
  return t == css::table::CellContentType_FORMULA
         && LongGet(cp, "FormulaResultType2", 0) == css::sheet::FormulaResult::VALUE;
}

/*
** The cell's own text into the record (see TextStore): its formula text,
** or with shown_text on the text Calc shows (its XText string) and the
** number flag.
*/
static int CellText(const Reference<css::table::XCell> &cell, CELL_DATA *rec)
{
  if (!ShownText())
    return TextStore(FormulaText(cell->getFormula()), rec);
  Reference<css::text::XText> text(cell, UNO_QUERY_THROW);
  rec->num_flag = NumberCell(cell);
  return TextStore(text->getString(), rec);
}

/*
** Alignment from the cell, then the character formatting through a text
** cursor on its text.  A property that cannot be read as its type gives
** the neutral value of plain text: standard alignment, black, upright.
*/
void CellFormat(const Reference<css::table::XCell> &cell,
                       const Reference<XPropertySet> &cp, CELL_DATA *rec)
{
  css::table::CellHoriJustify hj;
  sal_Int64 vj = 0;
  css::awt::FontSlant slant;
  sal_Int32 color;

  rec->posh = (cp->getPropertyValue("HoriJustify") >>= hj) ? (int64_t)(uint32_t)hj : 0;
  rec->posv = (cp->getPropertyValue("VertJustify") >>= vj) ? (int64_t)vj : 0;

  Reference<css::text::XText> text(cell, UNO_QUERY_THROW);
  Reference<XPropertySet> fp(text->createTextCursor(), UNO_QUERY_THROW);
  color = LongGet(fp, "CharColor", 0);
  rec->font_color = color == -1 ? 0 : color;   /* automatic is black */
  rec->font_size = (int)FloatGet(fp, "CharHeight");
  rec->font_bold = FloatGet(fp, "CharWeight") >= BOLD_WEIGHT ? 1 : 0;
  rec->font_underline = (int)FloatGet(fp, "CharUnderline");
  rec->font_strikethrough = (int)FloatGet(fp, "CharStrikeout");
  rec->font_italic = (fp->getPropertyValue("CharPosture") >>= slant)
                     && slant == css::awt::FontSlant_ITALIC ? 1 : 0;
}

/* Border kind of one line: 2 thick or double, 1 thin, 0 none. */
static int LineKind(const css::table::BorderLine &l)
{
  sal_Int16 in = l.InnerLineWidth, out = l.OuterLineWidth;

  if (in > THICK_WIDTH || out > THICK_WIDTH || (in > 0 && out > 0))
    return 2;
  return in > 0 || out > 0 ? 1 : 0;
}

/* Background colour and the four borders of the cell. */
void CellFrame(const Reference<XPropertySet> &cp, CELL_DATA *rec)
{
  css::table::TableBorder tb;
  sal_Int32 back = LongGet(cp, "CellBackColor", 0);
  const css::table::BorderLine *side[4] = {   /* left, right, top, bottom */
    &tb.LeftLine, &tb.RightLine, &tb.TopLine, &tb.BottomLine
  };

  rec->back_color = back == -1 ? 0xFFFFFF : back;   /* none is white */
  cp->getPropertyValue("TableBorder") >>= tb;
  for (int s = 0; s < 4; s++) {
    rec->line_color[s] = side[s]->Color;
    rec->line_width[s] = LineKind(*side[s]);
    rec->line_double[s] = side[s]->InnerLineWidth > 0 && side[s]->OuterLineWidth > 0;
  }
}

/* The merged area the cell lies in; the cell alone when it lies in none.
** Throws the Office's exceptions. */
css::table::CellRangeAddress MergedArea(const Reference<css::table::XCell> &cell)
{
  Reference<css::sheet::XSheetCellRange> range(cell, UNO_QUERY_THROW);
  Reference<css::sheet::XSheetCellCursor> cur = ClSheet->createCursorByRange(range);
  if (!cur.is())
    throw css::uno::RuntimeException("no cell cursor");
  cur->collapseToMergedArea();
  Reference<css::sheet::XCellRangeAddressable> addr(cur, UNO_QUERY_THROW);
  return addr->getRangeAddress();
}

/*
** Merge detection for the cell at row j, column k: when it lies in a
** merged area not yet marked, it is the area's anchor; store the bounds
** and mark every cell of the area.  Returns RC_OK, or RC_MERGE_OUT when
** the area reaches outside the pasted range.
*/
static int CellMerge(const Reference<css::table::XCell> &cell, int j, int k)
{
  CELL_DATA *anchor = &hyo[Col_no * j + k];

  if (Row_no == 1 && Col_no == 1) {
    anchor->mrg_pos = 0;
    return RC_OK;
  }
  if (anchor->mrg_pos != 0)
    return RC_OK;
  return AreaStore(MergedArea(cell), j, k);
}

/*
** The merged area a found from the cell at row j, column k: a single
** cell is no area.  Otherwise the cell is its anchor; store the bounds
** and mark every cell of the area.  Returns RC_OK, or RC_MERGE_OUT when
** the area reaches outside the pasted range.
*/
int AreaStore(const css::table::CellRangeAddress &a, int j, int k)
{
  CELL_DATA *anchor = &hyo[Col_no * j + k];

  if (a.StartColumn == a.EndColumn && a.StartRow == a.EndRow)
    return RC_OK;
  anchor->mrg_area[MA_COL0] = a.StartColumn;
  anchor->mrg_area[MA_COL1] = a.EndColumn;
  anchor->mrg_area[MA_ROW0] = a.StartRow;
  anchor->mrg_area[MA_ROW1] = a.EndRow;
  if (a.EndColumn >= Col_no || a.EndRow >= Row_no || a.StartColumn < 0 || a.StartRow < 0)
    return RC_MERGE_OUT;
  AreaMark(hyo, Col_no, j, k);
  return RC_OK;
}

/* s as wide characters, one per code point, whatever the locale. */
std::wstring Wide(const OUString &s)
{
  std::wstring w;
  sal_Int32 i = 0;

  while (i < s.getLength())
    w += (wchar_t)s.iterateCodePoints(&i);
  return w;
}

/* Characters of s as the table holds them: one per code point. */
static int Points(const OUString &s)
{
  sal_Int32 i = 0;
  int n = 0;

  while (i < s.getLength()) {
    s.iterateCodePoints(&i);
    n++;
  }
  return n;
}

/* The URL of a text portion that is a URL field, into *url; 0 when the
** portion is plain text or another field. */
static int PortionUrl(const Reference<XPropertySet> &portion, OUString *url)
{
  OUString type;
  Reference<XPropertySet> field;

  portion->getPropertyValue("TextPortionType") >>= type;
  if (type != "TextField")
    return 0;
  portion->getPropertyValue("TextField") >>= field;
  Reference<css::lang::XServiceInfo> info(field, UNO_QUERY);
  if (!info.is() || !info->supportsService("com.sun.star.text.TextField.URL"))
    return 0;
  field->getPropertyValue("URL") >>= *url;
  return 1;
}

/*
** The links of one paragraph of a cell's text, whose first character is
** the text's *at: each URL field is a link on its shown text.  *at moves
** past the paragraph.  Returns RC_OK or RC_NOMEM.
*/
static int ParagraphLinks(const Reference<css::container::XEnumerationAccess> &para,
                          CELL_DATA *rec, int *at)
{
  Reference<css::container::XEnumeration> e = para->createEnumeration();

  while (e->hasMoreElements()) {
    Reference<css::text::XTextRange> portion(e->nextElement(), UNO_QUERY_THROW);
    Reference<XPropertySet> pp(portion, UNO_QUERY_THROW);
    int len = Points(portion->getString());
    OUString url;
    if (PortionUrl(pp, &url) && CellLinkAdd(rec, *at, len, Wide(url).c_str()) != RC_OK)
      return RC_NOMEM;
    *at += len;
  }
  return RC_OK;
}

/*
** The hyperlinks of a cell's text (Insert - Hyperlink): its paragraphs
** are walked portion by portion, a line end between two, and every URL
** field is a link on the characters it shows.  Only a cell with fields
** is walked.  Returns RC_OK or RC_NOMEM.
*/
static int FieldLinks(const Reference<css::table::XCell> &cell, CELL_DATA *rec)
{
  Reference<css::text::XTextFieldsSupplier> fs(cell, UNO_QUERY);
  int at = 0;

  if (!fs.is() || !fs->getTextFields()->createEnumeration()->hasMoreElements())
    return RC_OK;
  Reference<css::container::XEnumerationAccess> text(cell, UNO_QUERY_THROW);
  Reference<css::container::XEnumeration> paras = text->createEnumeration();
  for (int first = 1; paras->hasMoreElements(); first = 0) {
    Reference<css::container::XEnumerationAccess> para(paras->nextElement(), UNO_QUERY_THROW);
    at += !first;
    if (ParagraphLinks(para, rec, &at) != RC_OK)
      return RC_NOMEM;
  }
  return RC_OK;
}

/* Every field of the cell at row j, column k.  Returns RC_OK,
** RC_MERGE_OUT, RC_NOMEM or RC_REPORTED. */
int CellRead(int j, int k)
{
  CELL_DATA *rec = &hyo[Col_no * j + k];
  Reference<css::table::XCell> cell = ClSheet->getCellByPosition(k, j);
  int r;

  if (!cell.is())
    throw css::uno::RuntimeException("no cell");
  if ((r = CellText(cell, rec)) != RC_OK || (r = FieldLinks(cell, rec)) != RC_OK)
    return r;
  Reference<XPropertySet> cp(cell, UNO_QUERY_THROW);
  CellFormat(cell, cp, rec);
  CellFrame(cp, rec);
  return CellMerge(cell, j, k);
}

/*
** After row j: let the window breathe, look at the cancel button and
** move the progress bar.  Returns RC_OK, or RC_CANCEL with nothing shown
** (whoever runs the capture ends the cancel).
*/
int RowEnd(int j, int step)
{
  Window_Refresh();
  if (Break_flag == BREAK_ASKED)
    return RC_CANCEL;
  ProgressView(30 + (j * step) / 1000);
  return RC_OK;
}

/*
** Read every cell of the Row_no x Col_no range at A1 of the scratch
** sheet into hyo, row by row, with the cancel check and the progress
** after each row.  Catches the Office's exceptions itself, so it can
** run on its own once the sheet is open and hyo allocated.  Returns
** RC_OK, RC_MERGE_OUT, RC_NOMEM, RC_CANCEL (nothing shown yet),
** RC_OFFICE or RC_REPORTED.
*/
int CellCapture(void)
{
  int step = PROGRESS_SPAN / (Row_no > 0 ? Row_no : 1);
  int r = RC_OK;

  try {
    for (int j = 0; j < Row_no; j++) {
      for (int k = 0; k < Col_no; k++)
        if ((r = CellRead(j, k)) != RC_OK)
          return r;
      if ((r = RowEnd(j, step)) != RC_OK)
        return r;
    }
  } catch (css::uno::Exception &) {
    return RC_OFFICE;
  } catch (...) {
    MessageDisp(MSG_NOMEM);
    return RC_NOMEM;
  }
  return RC_OK;
}
