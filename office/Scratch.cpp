/*
** The scratch spreadsheet in the server: opened hidden, the clipboard
** pasted at A1, a whole-column or whole-row paste cut to its used block,
** and closed again on every way out.
*/
#include <cppuhelper/bootstrap.hxx>
#include <rtl/ustring.hxx>
#include <algorithm>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include "Office.h"
#include "CalcSDK.h"
#include "FileIo.h"
#include "GtkMain.h"
#include "MsgDisp.h"
#include "Result.h"

enum { ARG_TEXT, ARG_LONG, ARG_BOOL };   /* UNO type of a paste argument */

typedef struct {
  const char *name;    /* property name, sent exactly as written */
  int kind;            /* ARG_* */
  const char *text;    /* value of an ARG_TEXT */
  const char *shown;   /* ... with shown_text on */
  sal_Int32 number;    /* value of an ARG_LONG, or 0/1 of an ARG_BOOL */
} PASTE_ARG;

/* The arguments of the paste, names sent exactly as written.  The
** server ignores names it does not know, so the misspelt three leave
** its defaults, which are the values given here.  With shown_text on
** the paste takes strings, values, dates, notes and formats, but no
** formulas: a formula comes as the value Calc shows for it in the copy,
** also when it refers to cells the copy does not hold. */
static const PASTE_ARG PasteArgs[] = {
  /* name              kind      text  shown    number */
  { "Flags",           ARG_TEXT, "A",  "SVDNT", 0 },   /* everything / no formulas */
  { "FormulaCommand",  ARG_LONG, NULL, NULL,    0 },   /* no operation with the target */
  { "SkipEmptyCells",  ARG_BOOL, NULL, NULL,    0 },
  { "Trancepose",      ARG_BOOL, NULL, NULL,    0 },
  { "Aslink",          ARG_BOOL, NULL, NULL,    0 },
  { "MovrMode",        ARG_LONG, NULL, NULL,    4 },
};
enum { PASTE_ARGS = 6 };
static_assert(sizeof PasteArgs / sizeof PasteArgs[0] == PASTE_ARGS,
              "PasteArgs and PASTE_ARGS out of step");

int Paste_rows;   /* rows of the pasted range, before any cut */
int Paste_cols;   /* its columns */
int Trim_row;     /* the pasted row at the table's first row */
int Trim_col;     /* the pasted column at the table's first column */

/* The remote context and its service manager.  Returns RC_OK or
** RC_OFFICE. */
static int ContextGet(Reference<css::lang::XMultiComponentFactory> &rsmgr)
{
  Reference<XPropertySet> mprops(ClManager, UNO_QUERY_THROW);

  mprops->getPropertyValue("DefaultContext") >>= ClContext;
  if (!ClContext.is())
    return RC_OFFICE;
  rsmgr = ClContext->getServiceManager();
  return rsmgr.is() ? RC_OK : RC_OFFICE;
}

/* Load a new spreadsheet into ClDoc, hidden unless Evasion is "ON".
** Returns RC_OK or RC_OFFICE. */
static int DocumentLoad(const Reference<css::lang::XMultiComponentFactory> &rsmgr)
{
  Reference<css::frame::XComponentLoader> loader;
  Sequence<PropertyValue> load(1);
  bool hidden = wcscmp(Evasion, L"ON") != 0;

  loader.set(rsmgr->createInstanceWithContext("com.sun.star.frame.Desktop",
                                              ClContext), UNO_QUERY);
  if (!loader.is())
    return RC_OFFICE;
  load[0] = Prop("Hidden", Any(hidden));
  ClDoc = loader->loadComponentFromURL("private:factory/scalc", "_blank", 0, load);
  return ClDoc.is() ? RC_OK : RC_OFFICE;
}

/* The document's model, active sheet, the dispatch helper and the
** frame's dispatch provider.  Returns RC_OK or RC_OFFICE. */
static int ViewGet(void)
{
  Reference<css::sheet::XSpreadsheetDocument> sdoc(ClDoc, UNO_QUERY_THROW);
  ClModel.set(ClDoc, UNO_QUERY_THROW);
  Reference<css::frame::XController> ctrl(ClModel->getCurrentController(),
                                          UNO_QUERY_THROW);
  Reference<css::sheet::XSpreadsheetView> view(ctrl, UNO_QUERY_THROW);
  ClSheet.set(view->getActiveSheet(), UNO_QUERY_THROW);

  Reference<css::lang::XMultiServiceFactory> fac(ClManager, UNO_QUERY_THROW);
  ClHelper.set(fac->createInstance("com.sun.star.frame.DispatchHelper"), UNO_QUERY);
  if (!ClHelper.is())
    return RC_OFFICE;
  Reference<css::frame::XFrame> frame = ctrl->getFrame();
  if (!frame.is())
    return RC_OFFICE;
  ClProvider.set(frame, UNO_QUERY);
  return ClProvider.is() ? RC_OK : RC_OFFICE;
}

/*
** Take the remote context, load the scratch spreadsheet and collect its
** view.  Returns RC_OK or RC_OFFICE; a missing interface on the way
** throws and is handled as a UNO failure.
*/
int ScratchOpen(void)
{
  Reference<css::lang::XMultiComponentFactory> rsmgr;
  int r;

  if ((r = ContextGet(rsmgr)) != RC_OK)
    return r;
  ProgressView(10);
  if ((r = DocumentLoad(rsmgr)) != RC_OK)
    return r;
  return ViewGet();
}

/*
** Put the cell cursor on A1 and paste the clipboard there.  Sets
** Row_no and Col_no from the selection the paste leaves behind, or sets
** *range to 0 when that selection is not a cell range.  Returns 0.
*/
int RangePaste(int *range)
{
  Sequence<PropertyValue> go(1);
  Sequence<PropertyValue> paste(PASTE_ARGS);

  go[0] = Prop("ToPoint", Any(OUString("$A$1")));
  ClHelper->executeDispatch(ClProvider, ".uno:GoToCell", "", 0, go);
  Proc_pos = POS_PASTE;

  for (int i = 0; i < PASTE_ARGS; i++) {
    const PASTE_ARG *a = &PasteArgs[i];
    Any v = a->kind == ARG_TEXT ? Any(OUString::createFromAscii(ShownText() ? a->shown : a->text))
          : a->kind == ARG_LONG ? Any(a->number) : Any(a->number != 0);
    paste[i] = Prop(a->name, v);
  }
  ClHelper->executeDispatch(ClProvider,
                            OUString::createFromAscii(ShownText() ? ".uno:InsertContents" : ".uno:Paste"),
                            "", 0, paste);
  Proc_pos = POS_CAPTURE;
  Col_no = 0;
  Row_no = 0;

  Reference<css::table::XColumnRowRange> sel(ClModel->getCurrentSelection(),
                                             UNO_QUERY);
  if (!sel.is()) {
    *range = 0;
    return RC_OK;
  }
  Col_no = sel->getColumns()->getCount();
  Row_no = sel->getRows()->getCount();
  Paste_rows = Row_no;
  Paste_cols = Col_no;
  Trim_row = 0;
  Trim_col = 0;
  *range = 1;
  return RC_OK;
}

/*
** The pasted content is no cell range: after the border question, split
** the clipboard text instead.  Returns RC_OK, RC_CANCEL when the user
** declines (nothing shown yet: CalcOffice ends the cancel once the
** document is closed), RC_NOMEM, or RC_REPORTED after MSG_CLIP_BAD when
** there is no clipboard text to split.
*/
int TextFallback(void)
{
  if (clip_data == NULL || clip_data[0] == L'\0') {
    MessageDisp(MSG_CLIP_BAD);
    return RC_REPORTED;
  }
  if (BorderAsk() != RC_OK)
    return RC_CANCEL;
  if (DataDivision(clip_data) != RC_OK)
    return RC_NOMEM;
  return RC_OK;
}

/* The cells holding content: values, dates, texts, formulas. */
const sal_Int32 ContentFlags = css::sheet::CellFlags::VALUE
  | css::sheet::CellFlags::DATETIME | css::sheet::CellFlags::STRING
  | css::sheet::CellFlags::FORMULA;

/* The smallest block of the pasted range holding every cell with
** content, into *box.  Returns 0 when no cell holds content. */
static int ContentBox(css::table::CellRangeAddress *box)
{
  Reference<css::sheet::XCellRangesQuery> q(
    ClSheet->getCellRangeByPosition(0, 0, Col_no - 1, Row_no - 1), UNO_QUERY_THROW);
  Reference<css::sheet::XSheetCellRanges> rs = q->queryContentCells(ContentFlags);
  if (!rs.is())
    throw css::uno::RuntimeException("no content query");
  Sequence<css::table::CellRangeAddress> ra = rs->getRangeAddresses();

  for (sal_Int32 i = 0; i < ra.getLength(); i++) {
    if (i == 0)
      *box = ra[i];
    box->StartColumn = std::min(box->StartColumn, ra[i].StartColumn);
    box->StartRow = std::min(box->StartRow, ra[i].StartRow);
    box->EndColumn = std::max(box->EndColumn, ra[i].EndColumn);
    box->EndRow = std::max(box->EndRow, ra[i].EndRow);
  }
  return ra.getLength() > 0;
}

/* Remove from the scratch sheet the rows, then the columns, before and
** after the box, so that the box starts at A1. */
static void BoxCut(const css::table::CellRangeAddress &box)
{
  Reference<css::table::XColumnRowRange> cr(ClSheet, UNO_QUERY_THROW);
  Reference<css::table::XTableRows> rows = cr->getRows();
  Reference<css::table::XTableColumns> cols = cr->getColumns();

  if (box.EndRow + 1 < Row_no)
    rows->removeByIndex(box.EndRow + 1, Row_no - box.EndRow - 1);
  if (box.StartRow > 0)
    rows->removeByIndex(0, box.StartRow);
  if (box.EndColumn + 1 < Col_no)
    cols->removeByIndex(box.EndColumn + 1, Col_no - box.EndColumn - 1);
  if (box.StartColumn > 0)
    cols->removeByIndex(0, box.StartColumn);
}

/*
** A paste of whole columns, whole rows or the whole sheet is cut to the
** block Calc's own flavours of such a copy hold: the rows and columns
** from the first to the last with content (leading and trailing ones
** without content are left out, even when formatted).  The rest is
** removed from the scratch sheet, so the block starts at A1 and a
** merged area cut at its edge keeps its part inside.  Any other paste
** is left as it is.  Returns RC_OK with Row_no and Col_no set, or
** RC_REPORTED after MSG_NODATA when no cell holds content.  Throws the
** Office's exceptions.
*/
static int UsedAreaTrim(void)
{
  Reference<css::table::XColumnRowRange> cr(ClSheet, UNO_QUERY_THROW);
  css::table::CellRangeAddress box;

  if (Row_no < cr->getRows()->getCount() && Col_no < cr->getColumns()->getCount())
    return RC_OK;
  if (!ContentBox(&box)) {
    MessageDisp(MSG_NODATA);
    return RC_REPORTED;
  }
  BoxCut(box);
  Trim_row = box.StartRow;
  Trim_col = box.StartColumn;
  Row_no = box.EndRow - box.StartRow + 1;
  Col_no = box.EndColumn - box.StartColumn + 1;
  return RC_OK;
}

/*
** Check the size of the pasted range (whole columns or rows cut to
** their used block), give the cancel button a chance and create the
** table.  Returns RC_OK, RC_CANCEL (an empty paste counts as cancelled;
** CalcOffice ends the cancel), RC_REPORTED (nothing with content) or
** RC_NOMEM.
*/
int SizeCheck(void)
{
  int r;

  if (Col_no == 0 || Row_no == 0)
    return RC_CANCEL;
  if ((r = UsedAreaTrim()) != RC_OK)
    return r;
  ProgressView(20);
  Window_Refresh();
  if (Break_flag == BREAK_ASKED)
    return RC_CANCEL;
  if (AllocArea() != RC_OK)
    return RC_NOMEM;
  ProgressView(30);
  return RC_OK;
}

/*
** Close the scratch document, if one is open.  Returns RC_OK, or
** RC_OFFICE with the table freed when the close fails; ClDoc then keeps
** its value.
*/
int CalcEnd(void)
{
  try {
    CopyClose();
    Reference<css::util::XCloseable> c(ClDoc, UNO_QUERY);
    if (c.is()) {
      c->close(false);
      ClDoc.clear();
    }
  } catch (cppu::BootstrapException &) {
    FreeArea();
    return RC_OFFICE;
  } catch (css::uno::Exception &) {
    FreeArea();
    return RC_OFFICE;
  }
  Window_Refresh();
  return RC_OK;
}
