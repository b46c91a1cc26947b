/*
** The rows and columns the user hid, from the copy's own document on the
** clipboard, and the HYPERLINK formulas the paste brought as plain text.
*/
#include <stdlib.h>
#include <string.h>
#include <rtl/ustring.hxx>
#include <rtl/ustrbuf.hxx>
#include <algorithm>
#include <vector>
#include <com/sun/star/beans/PropertyAttribute.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertyContainer.hpp>
#include <com/sun/star/beans/XPropertySetInfo.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/datatransfer/DataFlavor.hpp>
#include <com/sun/star/datatransfer/XTransferable.hpp>
#include <com/sun/star/datatransfer/clipboard/XClipboard.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/document/XDocumentProperties.hpp>
#include <com/sun/star/document/XDocumentPropertiesSupplier.hpp>
#include <com/sun/star/document/XViewDataSupplier.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XLoadable.hpp>
#include <com/sun/star/io/XInputStream.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/util/XSearchable.hpp>
#include <com/sun/star/util/XSearchDescriptor.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include "Office.h"
#include "CalcSDK.h"
#include "MsgDisp.h"
#include "Result.h"

using rtl::OUStringBuffer;

/* The clipboard flavour that tells what the user hid in a Calc copy: an
** ODF spreadsheet package of the copy.  (The copy's link flavour names
** the range, but asking Calc for it makes Calc's copy include the rows a
** filter hid from then on, for every program that pastes it.) */
static const char CopyFlavour[] = "application/x-openoffice-embed-source-xml";

enum {
  SHEET_COLS = 16384,  /* columns of a sheet: A .. XFD */
  SHEET_ROWS = 1048576 /* rows of a sheet */
};

/*
** The literal URL of a formula "=HYPERLINK("url"...)" into *url ('""'
** read as one '"'); 0 for any other formula, or one whose URL is not a
** literal text.
*/
static int HyperlinkUrl(const OUString &f, OUString *url)
{
  static const char head[] = "=HYPERLINK(\"";
  OUStringBuffer b;
  sal_Int32 i = sizeof head - 1;

  if (!f.startsWithIgnoreAsciiCase(head))
    return 0;
  for (; i < f.getLength(); i++) {
    if (f[i] == '"' && i + 1 < f.getLength() && f[i + 1] == '"')
      b.append(f[i++]);
    else if (f[i] == '"')
      break;
    else
      b.append(f[i]);
  }
  if (i + 1 >= f.getLength() || (f[i + 1] != ';' && f[i + 1] != ')'))
    return 0;
  *url = b.makeStringAndClear();
  return 1;
}

/* A HYPERLINK formula with a literal URL in cell links the whole text
** of record rec.  Returns RC_OK or RC_NOMEM. */
static int FormulaLink(const Reference<css::table::XCell> &cell, CELL_DATA *rec)
{
  OUString url;

  if (!HyperlinkUrl(cell->getFormula(), &url) || rec->cell_str.size <= 0)
    return RC_OK;
  return CellLinkAdd(rec, 0, (int)wcslen(rec->cell_str.str), Wide(url).c_str());
}

/* The links of table t's record at row m, column l from the HYPERLINK
** formula of cell, unless it has links already.  Returns RC_OK or
** RC_NOMEM. */
static int TableLink(CELL_DATA *t, const Reference<css::table::XCell> &cell, int m, int l)
{
  CELL_DATA *rec = &t[(long long)Col_no * m + l];

  return rec->link_no == 0 ? FormulaLink(cell, rec) : RC_OK;
}

/*
** The HYPERLINK formulas of the copy's own document, found in one search
** of the formulas of its block that the table holds (from col0, row0,
** Row_no x Col_no, row by row): the paste brings them as their shown
** text.  Each cell found links its record in hyo and in Cell_ref.
** Returns RC_OK or RC_NOMEM.  Throws the Office's exceptions.
*/
static int FormulaLinks(const Reference<css::sheet::XSpreadsheet> &sheet, long col0,
                        long row0)
{
  Reference<css::util::XSearchable> s(
    sheet->getCellRangeByPosition(col0, row0, col0 + Col_no - 1, row0 + Row_no - 1),
    UNO_QUERY_THROW);
  Reference<css::util::XSearchDescriptor> d = s->createSearchDescriptor();
  Reference<XPropertySet> dp(d, UNO_QUERY_THROW);

  d->setSearchString("HYPERLINK(");
  dp->setPropertyValue("SearchType", Any((sal_Int16)0));   /* in formulas */
  Reference<css::container::XIndexAccess> found = s->findAll(d);
  for (sal_Int32 i = 0; found.is() && i < found->getCount(); i++) {
    Reference<css::sheet::XCellRangeAddressable> ra(found->getByIndex(i), UNO_QUERY_THROW);
    css::table::CellRangeAddress a = ra->getRangeAddress();
    for (sal_Int32 m = a.StartRow; m <= a.EndRow; m++)
      for (sal_Int32 l = a.StartColumn; l <= a.EndColumn; l++) {
        Reference<css::table::XCell> cell = sheet->getCellByPosition(l, m);
        if (TableLink(hyo, cell, (int)(m - row0), (int)(l - col0)) != RC_OK
            || (Cell_ref != NULL && TableLink(Cell_ref, cell, (int)(m - row0),
                                              (int)(l - col0)) != RC_OK))
          return RC_NOMEM;
      }
  }
  return RC_OK;
}

/* The document models the server lists (its global event broadcaster
** knows every model it made, with or without a window) into *models;
** left empty when they cannot be listed. */
static void ModelsList(std::vector<Reference<css::frame::XModel>> *models)
{
  models->clear();
  try {
    Reference<css::container::XEnumerationAccess> all(
      ClContext->getValueByName("/singletons/com.sun.star.frame.theGlobalEventBroadcaster"),
      UNO_QUERY);
    Reference<css::container::XEnumeration> e = all.is() ? all->createEnumeration() : nullptr;
    while (e.is() && e->hasMoreElements()) {
      Reference<css::frame::XModel> m(e->nextElement(), UNO_QUERY);
      if (m.is())
        models->push_back(m);
    }
  } catch (css::uno::Exception &) {
    models->clear();
  }
}

/* The user-defined property that marks a model the server made to
** render a copy's own document for us. */
static const char RenderMark[] = "TabvueCopyRender";

/* Is m a model without a view and without a URL, as the server makes to
** render a copy's own document?  A model the user opened has a view or
** a URL. */
static int Windowless(const Reference<css::frame::XModel> &m)
{
  return !m->getCurrentController().is() && m->getURL().isEmpty();
}

/* Does m carry RenderMark? */
static int Marked(const Reference<css::frame::XModel> &m)
{
  Reference<css::document::XDocumentPropertiesSupplier> s(m, UNO_QUERY);
  if (!s.is())
    return 0;
  Reference<XPropertySet> p(s->getDocumentProperties()->getUserDefinedProperties(),
                            UNO_QUERY);
  return p.is() && p->getPropertySetInfo()->hasPropertyByName(RenderMark);
}

/* Give m RenderMark.  Throws the Office's exceptions. */
static void Mark(const Reference<css::frame::XModel> &m)
{
  Reference<css::document::XDocumentPropertiesSupplier> s(m, UNO_QUERY_THROW);
  s->getDocumentProperties()->getUserDefinedProperties()->addProperty(
    RenderMark, css::beans::PropertyAttribute::REMOVABLE, Any(true));
}

/*
** After the server rendered the copy's own document for us: the model
** it made for that (listed now, not in before, without a view or URL)
** is marked, and the marked models of earlier copies are closed.  Calc
** keeps such a model as long as the copy may be asked again and never
** closes it, so each copy converted would leave one in the user's
** office (about 2 MB for a 40 x 25 range) for good; a copy is no longer
** on the clipboard once a newer one has been rendered.  A second
** conversion of the same copy makes no model and closes nothing, so
** the copy's render stays for it.  Models without our mark -- the
** user's -- are never touched.  Failures are ignored.
*/
static void RendersTidy(const std::vector<Reference<css::frame::XModel>> &before)
{
  std::vector<Reference<css::frame::XModel>> now;
  int fresh = 0;

  if (before.empty())
    return;                        /* no listing: nothing can be told apart */
  ModelsList(&now);
  try {
    for (const Reference<css::frame::XModel> &m : now)
      if (std::find(before.begin(), before.end(), m) == before.end() && Windowless(m)) {
        Mark(m);
        fresh = 1;
      }
  } catch (css::uno::Exception &) {
    return;
  }
  for (const Reference<css::frame::XModel> &m : before) {
    try {
      Reference<css::util::XCloseable> c(m, UNO_QUERY);
      if (fresh && c.is() && Windowless(m) && Marked(m))
        c->close(true);
    } catch (css::uno::Exception &) {
      /* vetoed or gone: the server keeps it as before */
    }
  }
}

/*
** The bytes of the copy's own document into *doc, from the clipboard as
** the server sees it (the Calc that made the copy owns it); the renders
** of earlier copies are closed (RendersTidy).  Returns RC_OK, or
** RC_OFFICE when the flavour is missing.
*/
static int CopyBytes(const Reference<css::lang::XMultiComponentFactory> &rsmgr, Any *doc)
{
  Reference<css::datatransfer::clipboard::XClipboard> clip(
    rsmgr->createInstanceWithContext("com.sun.star.datatransfer.clipboard.SystemClipboard",
                                     ClContext), UNO_QUERY_THROW);
  Reference<css::datatransfer::XTransferable> t = clip->getContents();
  std::vector<Reference<css::frame::XModel>> before;

  if (!t.is())
    return RC_OFFICE;
  const Sequence<css::datatransfer::DataFlavor> fl = t->getTransferDataFlavors();
  for (sal_Int32 i = 0; i < fl.getLength(); i++)
    if (fl[i].MimeType.startsWithIgnoreAsciiCase(CopyFlavour)) {
      ModelsList(&before);
      *doc = t->getTransferData(fl[i]);
      RendersTidy(before);
      break;
    }
  return doc->hasValue() ? RC_OK : RC_OFFICE;
}

/* Where the copy's document comes from and how it may behave: its
** macros never run and its links are never updated. */
static Sequence<PropertyValue> LoadArgs(const Reference<css::io::XInputStream> &in)
{
  Sequence<PropertyValue> a(5);

  a[0] = Prop("URL", Any(OUString("private:stream")));
  a[1] = Prop("FilterName", Any(OUString("calc8")));
  a[2] = Prop("InputStream", Any(in));
  a[3] = Prop("MacroExecutionMode", Any(css::document::MacroExecMode::NEVER_EXECUTE));
  a[4] = Prop("UpdateDocMode", Any(css::document::UpdateDocMode::NO_UPDATE));
  return a;
}

/* The copy's own document from its bytes into ClCopy, as a bare model
** with no window.  Throws the Office's exceptions. */
static void CopyLoad(const Any &bytes)
{
  Reference<css::lang::XMultiComponentFactory> rsmgr = ClContext->getServiceManager();
  Sequence<Any> args(1);

  args[0] = bytes;
  Reference<css::io::XInputStream> in(
    rsmgr->createInstanceWithArgumentsAndContext("com.sun.star.io.SequenceInputStream",
                                                 args, ClContext), UNO_QUERY_THROW);
  Reference<css::frame::XLoadable> doc(
    rsmgr->createInstanceWithContext("com.sun.star.sheet.SpreadsheetDocument", ClContext),
    UNO_QUERY_THROW);
  ClCopy.set(doc, UNO_QUERY_THROW);
  doc->load(LoadArgs(in));
}

/* Close the copy's document, if one is open. */
void CopyClose(void)
{
  Reference<css::util::XCloseable> c(ClCopy, UNO_QUERY);

  ClCopy.clear();
  if (c.is())
    c->close(false);
}

/* The sheet the copy's view shows (else its first one) and, from the
** view data, the copied range's first column and row (where the copy's
** view starts; 0 when it says nothing).  Throws the Office's exceptions. */
static Reference<css::sheet::XSpreadsheet> CopySheet(sal_Int32 *col, sal_Int32 *row)
{
  Reference<css::document::XViewDataSupplier> vs(ClCopy, UNO_QUERY_THROW);
  Reference<css::container::XIndexAccess> vd = vs->getViewData();
  Reference<css::sheet::XSpreadsheetDocument> sdoc(ClCopy, UNO_QUERY_THROW);
  Reference<css::container::XNameAccess> names(sdoc->getSheets(), UNO_QUERY_THROW);
  Reference<css::container::XIndexAccess> sheets(names, UNO_QUERY_THROW);
  Sequence<PropertyValue> p;
  OUString table;

  *col = *row = 0;
  if (vd.is() && vd->getCount() > 0 && (vd->getByIndex(0) >>= p))
    for (sal_Int32 i = 0; i < p.getLength(); i++) {
      if (p[i].Name == "ActiveTable")
        p[i].Value >>= table;
      if (p[i].Name == "PositionLeft")
        p[i].Value >>= *col;
      if (p[i].Name == "PositionTop")
        p[i].Value >>= *row;
    }
  Any sheet = names->hasByName(table) ? names->getByName(table) : sheets->getByIndex(0);
  return Reference<css::sheet::XSpreadsheet>(sheet, UNO_QUERY_THROW);
}

/* The last column and row of sheet cells holding content, into *col and
** *row; -1 when none does.  Throws the Office's exceptions. */
static void ContentEnd(const Reference<css::sheet::XSpreadsheet> &sheet, sal_Int32 *col,
                       sal_Int32 *row)
{
  Reference<css::sheet::XCellRangesQuery> q(sheet, UNO_QUERY_THROW);
  Reference<css::sheet::XSheetCellRanges> rs = q->queryContentCells(ContentFlags);
  if (!rs.is())
    throw css::uno::RuntimeException("no content query");
  const Sequence<css::table::CellRangeAddress> ra = rs->getRangeAddresses();

  *col = *row = -1;
  for (sal_Int32 i = 0; i < ra.getLength(); i++) {
    *col = std::max(*col, ra[i].EndColumn);
    *row = std::max(*row, ra[i].EndRow);
  }
}

/*
** The rows and columns of the block of the copy's sheet (cols x rows
** from col0, row0) that are shown into row_shown and col_shown: the
** visible cells form blocks of shown rows by shown columns, so with no
** visible cell at all every row and column reads hidden.  Throws the
** Office's exceptions.
*/
static void CopyShownRead(const Reference<css::sheet::XSpreadsheet> &sheet, long col0,
                          long row0, long cols, long rows, unsigned char *row_shown,
                          unsigned char *col_shown)
{
  Reference<css::sheet::XCellRangesQuery> q(
    sheet->getCellRangeByPosition(col0, row0, col0 + cols - 1, row0 + rows - 1),
    UNO_QUERY_THROW);
  Reference<css::sheet::XSheetCellRanges> rs = q->queryVisibleCells();
  if (!rs.is())
    throw css::uno::RuntimeException("no visible cells query");
  const Sequence<css::table::CellRangeAddress> ra = rs->getRangeAddresses();

  memset(row_shown, 0, (size_t)rows);
  memset(col_shown, 0, (size_t)cols);
  for (sal_Int32 i = 0; i < ra.getLength(); i++) {
    memset(row_shown + (ra[i].StartRow - row0), 1, (size_t)(ra[i].EndRow - ra[i].StartRow + 1));
    memset(col_shown + (ra[i].StartColumn - col0), 1,
           (size_t)(ra[i].EndColumn - ra[i].StartColumn + 1));
  }
}

int LinesMap(const unsigned char *src, long len, long content, int pasted, int at,
             unsigned char *dst, int n)
{
  long hidden = 0, held = 0;

  for (long i = 0; i < len; i++) {
    hidden += src[i] == 0;
    held += i < content && src[i] == 0;
  }
  if (hidden == len) {
    /* No visible cell in the block: every line of this kind is hidden,
    ** or every line of the other kind is, and the query cannot tell
    ** which.  Either way nothing is shown. */
    memset(dst, 0, (size_t)n);
    return 1;
  }
  if (pasted >= content) {
    for (int i = 0; i < n; i++)
      dst[i] = at + i < len ? src[at + i] : 1;
    return 1;
  }
  if (content - pasted != held)
    return 0;
  memset(dst, 1, (size_t)n);
  return 1;
}

/*
** Which rows and columns of the table the user hid, into row_shown
** (Row_no) and col_shown (Col_no), from the copy's own document, loaded
** for that alone: a paste shows every row and column again.  The copied
** range starts where the copy's view starts; the block read reaches as
** far as the paste or the copy's content, whichever is further.  With
** shown_text on, the HYPERLINK formulas found there give their cells'
** links (the paste brought their shown text) when the paste maps row by
** row; a filtered paste keeps such cells' text alone.
** Returns RC_OK, RC_NOMEM (shown), or RC_OFFICE when it cannot be told
** (the flavour missing, a paste that does not fit the copy).  Throws
** the Office's exceptions.
*/
static int HiddenFind(unsigned char *row_shown, unsigned char *col_shown)
{
  Any bytes;
  sal_Int32 c0, r0, cc, cr;
  long rows, cols;
  unsigned char *rs = NULL, *cs = NULL;
  int r = RC_OFFICE;

  if (CopyBytes(ClContext->getServiceManager(), &bytes) != RC_OK)
    return RC_OFFICE;
  CopyLoad(bytes);
  Reference<css::sheet::XSpreadsheet> sheet = CopySheet(&c0, &r0);
  ContentEnd(sheet, &cc, &cr);
  rows = std::min((long)SHEET_ROWS - r0, std::max((long)Paste_rows, (long)cr - r0 + 1));
  cols = std::min((long)SHEET_COLS - c0, std::max((long)Paste_cols, (long)cc - c0 + 1));
  rs = (unsigned char *)malloc((size_t)rows + 1);
  cs = (unsigned char *)malloc((size_t)cols + 1);
  if (rs == NULL || cs == NULL) {
    MessageDisp(MSG_NOMEM);
    r = RC_NOMEM;
    goto done;
  }
  CopyShownRead(sheet, c0, r0, cols, rows, rs, cs);
  if (LinesMap(rs, rows, cr - r0 + 1, Paste_rows, Trim_row, row_shown, Row_no)
      && LinesMap(cs, cols, cc - c0 + 1, Paste_cols, Trim_col, col_shown, Col_no))
    r = ShownText() && Paste_rows >= cr - r0 + 1
          ? FormulaLinks(sheet, c0 + Trim_col, r0 + Trim_row) : RC_OK;
done:
  free(rs);
  free(cs);
  return r;
}

/*
** Leave the rows and columns the user hid out of the captured table
** (and of Cell_ref, the same way), so that no writer sees them.
** Returns RC_OK, RC_NOMEM, RC_OFFICE (what was hidden cannot be told:
** nothing is converted rather than risk publishing it), or RC_REPORTED
** after MSG_NODATA when nothing is left.  Throws the Office's exceptions.
*/
int HiddenLeave(void)
{
  unsigned char *rs = (unsigned char *)malloc((size_t)Row_no + 1);
  unsigned char *cs = (unsigned char *)malloc((size_t)Col_no + 1);
  int rows = Row_no, cols = Col_no;
  int r = RC_NOMEM;

  if (rs == NULL || cs == NULL) {
    MessageDisp(MSG_NOMEM);
    goto done;
  }
  r = HiddenFind(rs, cs);
  CopyClose();
  if (r != RC_OK)
    goto done;
  if (Cell_ref != NULL && (r = TableHide(Cell_ref, &rows, &cols, rs, cs)) != RC_OK)
    goto done;
  if ((r = TableHide(hyo, &Row_no, &Col_no, rs, cs)) == RC_OK && Row_no == 0) {
    MessageDisp(MSG_NODATA);
    r = RC_REPORTED;
  }
done:
  free(rs);
  free(cs);
  return r;
}
