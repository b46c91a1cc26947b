/*
** The Office bridge: CalcAcc fills the cell table, from plain text by
** splitting it, or from a Calc selection by pasting it into a hidden
** scratch spreadsheet on the LibreOffice server and capturing its cells.
*/
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cppuhelper/bootstrap.hxx>
#include <rtl/ustring.hxx>
#include <rtl/ustrbuf.hxx>
#include <utility>
#include <algorithm>
#include <string>
#include <com/sun/star/awt/FontSlant.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/datatransfer/DataFlavor.hpp>
#include <com/sun/star/datatransfer/XTransferable.hpp>
#include <com/sun/star/datatransfer/clipboard/XClipboard.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/document/XViewDataSupplier.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDispatchHelper.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XLoadable.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/io/XInputStream.hpp>
#include <com/sun/star/io/XSequenceOutputStream.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeFormula.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XUniqueCellFormatRangesSupplier.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRange.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/table/BorderLine.hpp>
#include <com/sun/star/table/CellHoriJustify.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/TableBorder.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextFieldsSupplier.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/util/XSearchable.hpp>
#include <com/sun/star/util/XSearchDescriptor.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include "CalcSDK.h"
#include "CalcColor.h"
#include "CalcCom.h"
#include "FileIo.h"
#include "GtkMain.h"
#include "MsgDisp.h"
#include "Result.h"
#include "VersionGet.h"

namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using css::beans::PropertyValue;
using css::beans::XPropertySet;
using rtl::OString;
using rtl::OUString;
using rtl::OUStringBuffer;

static const char ConnectUrl[] =
  "uno:socket,host=localhost,port=2083;urp;StarOffice.ServiceManager";

/* The pieces of the other way to the server, the user's own UNO pipe:
** "pipe,name=tabvue_<uid>;urp;StarOffice.ServiceManager", given to the
** resolver after "uno:" and to the server after AcceptHead, quoted.
** The server makes it a socket only its user can connect to. */
static const wchar_t PipeHead[] = L"pipe,name=tabvue_";
static const wchar_t UnoTail[] = L";urp;StarOffice.ServiceManager";
static const wchar_t AcceptHead[] =
  L"soffice.bin --headless --nofirststartwizard --accept=";

/* Where the UNO runtime puts a pipe's socket: the first writable of
** these folders, as "<folder>/OSL_PIPE_<uid>_<name>". */
static const char *const PipeFolders[] = { "/tmp", "/var/tmp" };
enum { PIPE_FOLDERS = 2 };
static_assert(sizeof PipeFolders / sizeof PipeFolders[0] == PIPE_FOLDERS,
              "PipeFolders and PIPE_FOLDERS out of step");

enum { ACCEPT_CAP = 100, SOCKET_PATH_CAP = 128 };   /* room of the pipe's texts */

/* The way to the server one conversion uses. */
typedef struct {
  int pipe;                      /* 1: the user's own pipe, 0: the TCP port */
  OUString url;                  /* the resolver's connection string */
  CHAR_LEN tail;                 /* the pipe's server command tail */
  char socket[SOCKET_PATH_CAP];  /* the pipe's socket; empty: unknown */
} SERVER_WAY;

/* How often the server is asked, and the pause between two attempts:
** 19 pauses of a second, or with no_wait on 190 of a tenth of a second
** -- the same overall limit. */
static const struct { int tries; useconds_t pause_us; } ConnectPace[] = {
  /* tries  pause, microseconds */
  { 20,     1000000 },   /* documented pace */
  { 191,    100000 },    /* no_wait */
};
static_assert(sizeof ConnectPace / sizeof ConnectPace[0] == 2,
              "one pace without and one with no_wait");

enum {
  THICK_WIDTH = 80,      /* a line wider than this is thick */
  PROGRESS_SPAN = 60000  /* progress of the capture, in thousandths */
};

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

/* The clipboard flavour that tells what the user hid in a Calc copy: an
** ODF spreadsheet package of the copy.  (The copy's link flavour names
** the range, but asking Calc for it makes Calc's copy include the rows a
** filter hid from then on, for every program that pastes it.) */
static const char CopyFlavour[] = "application/x-openoffice-embed-source-xml";

enum {
  SHEET_COLS = 16384,  /* columns of a sheet: A .. XFD */
  SHEET_ROWS = 1048576 /* rows of a sheet */
};

static const float BOLD_WEIGHT = 150.0f;   /* CharWeight from which text is bold */

/* The UNO handles of one conversion, all empty outside CalcAcc. */
static Reference<css::lang::XComponent> ClDoc;        /* the scratch document */
static Reference<css::uno::XInterface> ClManager;     /* remote service manager */
static Reference<css::uno::XComponentContext> ClContext; /* remote context */
static Reference<css::frame::XModel> ClModel;         /* the document's model */
static Reference<css::sheet::XSpreadsheet> ClSheet;   /* its active sheet */
static Reference<css::frame::XDispatchHelper> ClHelper;     /* dispatch helper */
static Reference<css::frame::XDispatchProvider> ClProvider; /* the frame's */
static Reference<css::lang::XComponent> ClCopy;       /* the copy's own document */

static int Paste_rows;   /* rows of the pasted range, before any cut */
static int Paste_cols;   /* its columns */
static int Trim_row;     /* the pasted row at the table's first row */
static int Trim_col;     /* the pasted column at the table's first column */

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

/* One PropertyValue with the given name and value. */
static PropertyValue Prop(const char *name, const Any &value)
{
  PropertyValue p;
  p.Name = OUString::createFromAscii(name);
  p.Value = value;
  return p;
}

/*
** The accept text of the user's own pipe into s, a fresh buffer the
** caller frees.  Returns RC_OK; RC_OFFICE when the user id cannot be
** read (the TCP port is then used: never a pipe name shared by users);
** RC_NOMEM (shown) when memory is short.
*/
static int PipeAccept(CHAR_LEN *s)
{
  uid_t uid = getuid();
  CHAR_APP a;
  int r;

  if (uid == (uid_t)-1)
    return RC_OFFICE;
  if ((r = CharLenNewAlloc(s, ACCEPT_CAP)) != RC_OK)
    return r;
  CharAppOpen(&a, s);
  CharAppCat(&a, PipeHead);
  CharAppInt(&a, (long long)uid);
  return CharAppCat(&a, UnoTail);
}

/* The path of the pipe's socket into w->socket; empty when no folder
** the runtime would use is writable. */
static void PipeSocket(SERVER_WAY *w)
{
  unsigned long uid = (unsigned long)getuid();

  w->socket[0] = '\0';
  for (int i = 0; i < PIPE_FOLDERS; i++)
    if (access(PipeFolders[i], W_OK) == 0) {
      snprintf(w->socket, sizeof w->socket, "%s/OSL_PIPE_%lu_tabvue_%lu",
               PipeFolders[i], uid, uid);
      return;
    }
}

/*
** The pipe's way from its accept text: "uno:" + accept for the
** resolver, AcceptHead + accept quoted for the shell as the server
** command tail, and the socket's path.  Returns RC_OK, RC_OFFICE when
** the command would not fit (the TCP port is kept) or RC_NOMEM (shown).
*/
static int PipeWay(SERVER_WAY *w, const wchar_t *accept)
{
  wchar_t quoted[ACCEPT_CAP + 8];
  OUStringBuffer url("uno:");
  CHAR_APP a;
  int r;

  if (ShellQuote(quoted, ACCEPT_CAP + 8, accept, 1) < 0)
    return RC_OFFICE;
  if ((r = CharLenNewAlloc(&w->tail, COMMAND_CAP)) != RC_OK)
    return r;
  CharAppOpen(&a, &w->tail);
  CharAppCat(&a, AcceptHead);
  if ((r = CharAppCat(&a, quoted)) != RC_OK)
    return r;
  for (const wchar_t *p = accept; *p; p++)
    url.append((sal_Unicode)*p);
  w->url = url.makeStringAndClear();
  w->pipe = 1;
  PipeSocket(w);
  return RC_OK;
}

/* Release what WayChoose gave w: the pipe's command tail. */
static void WayFree(SERVER_WAY *w)
{
  if (w->tail.size > 0)
    CharLenFree(&w->tail);
  w->tail.size = 0;
  w->tail.str = NULL;
}

/*
** The way to the server the settings choose: the TCP port (ServerTail),
** or with Connect "pipe" the user's own pipe.  Returns RC_OK, or
** RC_NOMEM (shown); any other failure on the pipe's way keeps the TCP
** port.  w->tail owns a buffer only for the pipe: WayFree releases it.
*/
static int WayChoose(SERVER_WAY *w)
{
  CHAR_LEN accept = {0, NULL};
  int r;

  w->pipe = 0;
  w->url = OUString::createFromAscii(ConnectUrl);
  w->tail.size = 0;
  w->tail.str = NULL;
  w->socket[0] = '\0';
  if (!PipeConnect())
    return RC_OK;
  r = PipeAccept(&accept);
  if (r == RC_OK)
    r = PipeWay(w, accept.str);
  if (accept.size > 0)
    CharLenFree(&accept);
  if (r == RC_OFFICE) {           /* keep the TCP port */
    WayFree(w);
    w->pipe = 0;
    w->url = OUString::createFromAscii(ConnectUrl);
  }
  return r == RC_NOMEM ? RC_NOMEM : RC_OK;
}

/* The server command tail of the way. */
static const wchar_t *WayTail(const SERVER_WAY *w)
{
  return w->pipe ? w->tail.str : ServerTail;
}

/*
** May the resolver be asked on this way now?  Over the pipe only when
** its socket is there, a socket and the user's own: a socket another
** user placed under the name before the server made it is never
** connected to.  The TCP port always.
*/
static int WayOwned(const SERVER_WAY *w)
{
  struct stat st;

  if (!w->pipe)
    return 1;
  if (w->socket[0] == '\0' || lstat(w->socket, &st) != 0)
    return 0;
  return S_ISSOCK(st.st_mode) && st.st_uid == getuid();
}

/* One attempt to resolve the remote service manager on the way.
** Returns 1 with ClManager set, else 0. */
static int ResolveOnce(const Reference<css::bridge::XUnoUrlResolver> &resolver,
                       const SERVER_WAY *w)
{
  if (!WayOwned(w))
    return 0;
  try {
    ClManager = resolver->resolve(w->url);
  } catch (css::uno::Exception &) {
    return 0;                      /* refused or not yet listening */
  }
  return ClManager.is() ? 1 : 0;
}

/*
** Ask the server on the way, starting it once after the first failed
** attempt and pausing after each failure but the last (a second, or
** with no_wait on a tenth of a second, as often again).  Returns RC_OK
** (ClManager set) or RC_REPORTED after MSG_NOSERVER.
*/
static int ServerAsk(const Reference<css::bridge::XUnoUrlResolver> &resolver,
                     const SERVER_WAY *w)
{
  int tries = ConnectPace[NoWait()].tries;

  for (int i = 0; i < tries; i++) {
    if (ResolveOnce(resolver, w)) {
      TraceStep("connect");
      return RC_OK;
    }
    if (i == 0)
      ServerRun(WayTail(w));
    if (i == tries - 1)
      break;
    usleep(ConnectPace[NoWait()].pause_us);
  }
  MessageDisp(MSG_NOSERVER);
  return RC_REPORTED;
}

/*
** Bootstrap the local UNO context and resolve the remote service
** manager on the way the settings choose (TCP port 2083, or the user's
** own pipe).  Returns RC_OK (ClManager set), RC_OFFICE (no resolver),
** RC_NOMEM (shown) or RC_REPORTED after MSG_NOSERVER when no attempt
** succeeded.
*/
static int OfficeConnect(void)
{
  Reference<css::uno::XComponentContext> local =
    cppu::defaultBootstrap_InitialComponentContext();
  Reference<css::lang::XMultiComponentFactory> smgr = local->getServiceManager();
  Reference<css::bridge::XUnoUrlResolver> resolver(
    smgr->createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local),
    UNO_QUERY);
  SERVER_WAY w;
  int r;

  TraceStep("bootstrap");
  if ((r = WayChoose(&w)) == RC_OK)
    r = resolver.is() ? ServerAsk(resolver, &w) : RC_OFFICE;
  WayFree(&w);
  return r;
}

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
static int ScratchOpen(void)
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
static int RangePaste(int *range)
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
static int TextFallback(void)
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
static const sal_Int32 ContentFlags = css::sheet::CellFlags::VALUE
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
static int SizeCheck(void)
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
static int TextStore(const OUString &f, CELL_DATA *rec)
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
static OUString FormulaText(const OUString &f)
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
static void CellFormat(const Reference<css::table::XCell> &cell,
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
static void CellFrame(const Reference<XPropertySet> &cp, CELL_DATA *rec)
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

static int AreaStore(const css::table::CellRangeAddress &a, int j, int k);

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
  Reference<css::sheet::XSheetCellRange> range(cell, UNO_QUERY_THROW);
  Reference<css::sheet::XSheetCellCursor> cur = ClSheet->createCursorByRange(range);
  if (!cur.is())
    throw css::uno::RuntimeException("no cell cursor");
  cur->collapseToMergedArea();
  Reference<css::sheet::XCellRangeAddressable> addr(cur, UNO_QUERY_THROW);
  return AreaStore(addr->getRangeAddress(), j, k);
}

/*
** The merged area a found from the cell at row j, column k: a single
** cell is no area.  Otherwise the cell is its anchor; store the bounds
** and mark every cell of the area.  Returns RC_OK, or RC_MERGE_OUT when
** the area reaches outside the pasted range.
*/
static int AreaStore(const css::table::CellRangeAddress &a, int j, int k)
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
static std::wstring Wide(const OUString &s)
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

/* Every field of the cell at row j, column k.  Returns RC_OK,
** RC_MERGE_OUT, RC_NOMEM or RC_REPORTED. */
static int CellRead(int j, int k)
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
static int RowEnd(int j, int step)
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
static int CellCapture(void)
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

  Reference<css::sheet::XSheetCellRange> range(cell, UNO_QUERY_THROW);
  Reference<css::sheet::XSheetCellCursor> cur = ClSheet->createCursorByRange(range);
  if (!cur.is())
    throw css::uno::RuntimeException("no cell cursor");
  cur->collapseToMergedArea();
  Reference<css::sheet::XCellRangeAddressable> addr(cur, UNO_QUERY_THROW);
  css::table::CellRangeAddress a = addr->getRangeAddress();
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
static int CaptureRun(void)
{
  double t0 = Now();
  int r = CaptureWay();

  if (r == RC_OK && ShownText())
    r = CalcColor(ClContext, ClDoc, ClSheet, hyo, Cell_ref);

  Capture_secs = Now() - t0;
  TraceStep("capture");
  return r;
}

/* Release every UNO handle of the conversion. */
static void HandlesDrop(void)
{
  ClCopy.clear();
  ClProvider.clear();
  ClHelper.clear();
  ClSheet.clear();
  ClModel.clear();
  ClContext.clear();
  ClDoc.clear();
  ClManager.clear();
}

/*
** Close the scratch document after a complete capture and look at the
** cancel button once more.  Returns RC_OK, RC_OFFICE (table freed) or
** RC_CANCEL.
*/
static int CaptureEnd(void)
{
  ProgressView(90);
  if (CalcEnd() != RC_OK)
    return RC_OFFICE;
  if (Break_flag == BREAK_ASKED)
    return CancelEnd(CANCEL_FREE);
  return RC_OK;
}

/*
** The bytes of the copy's own document into *doc, from the clipboard as
** the server sees it (the Calc that made the copy owns it).  Returns
** RC_OK, or RC_OFFICE when the flavour is missing.
*/
static int CopyBytes(const Reference<css::lang::XMultiComponentFactory> &rsmgr, Any *doc)
{
  Reference<css::datatransfer::clipboard::XClipboard> clip(
    rsmgr->createInstanceWithContext("com.sun.star.datatransfer.clipboard.SystemClipboard",
                                     ClContext), UNO_QUERY_THROW);
  Reference<css::datatransfer::XTransferable> t = clip->getContents();
  if (!t.is())
    return RC_OFFICE;
  const Sequence<css::datatransfer::DataFlavor> fl = t->getTransferDataFlavors();
  for (sal_Int32 i = 0; i < fl.getLength(); i++)
    if (fl[i].MimeType.startsWithIgnoreAsciiCase(CopyFlavour)) {
      *doc = t->getTransferData(fl[i]);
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
static void CopyClose(void)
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
static int HiddenLeave(void)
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

/*
** Connect, open the scratch document, paste, and fill the table from
** the pasted range without the rows and columns the user hid (or, when
** the paste is no range, from the clipboard text; *range is then 0).  Throws the Office's exceptions.  Returns
** RC_OK, RC_MERGE_OUT, RC_NOMEM, RC_CANCEL (nothing shown yet),
** RC_OFFICE or RC_REPORTED.
*/
static int OfficeSteps(int *range)
{
  int r = OfficeConnect();

  if (r != RC_OK)
    return r;
  Proc_pos = POS_CONNECTED;
  if ((r = ScratchOpen()) != RC_OK)
    return r;
  TraceStep("scratch");
  if ((r = RangePaste(range)) != RC_OK)
    return r;
  TraceStep("paste");
  if (!*range)
    return TextFallback();
  if ((r = SizeCheck()) != RC_OK)
    return r;
  if ((r = CaptureRun()) != RC_OK)
    return r;
  r = HiddenLeave();
  TraceStep("hidden");
  return r;
}

/* OfficeSteps with every exception turned into its result. */
static int OfficeTry(int *range)
{
  try {
    return OfficeSteps(range);
  } catch (cppu::BootstrapException &) {
    return RC_OFFICE;
  } catch (css::uno::Exception &) {
    return RC_OFFICE;
  } catch (...) {
    MessageDisp(MSG_NOMEM);
    return RC_NOMEM;
  }
}

/*
** After the steps that returned r: close the document, and on failure
** free the table; a cancel is shown once the document is closed.
** Returns r, or what closing the document returns.
*/
static int OfficeEnd(int r, int range)
{
  if (r == RC_OK && !range) {
    ProgressView(90);
    return CalcEnd();
  }
  if (r == RC_OK)
    return CaptureEnd();
  CalcEnd();
  FreeArea();
  if (r == RC_CANCEL)
    CancelEnd(CANCEL_FREE);
  return r;
}

/*
** Office path of CalcAcc: connection, scratch document, paste, capture.
** Every way out after the connection stage began closes the document
** and frees the table, except the unanswered connection (MSG_NOSERVER);
** a cancel is shown once the document is closed.
*/
static int CalcOffice(void)
{
  int range = 1;
  int r;

  Proc_pos = POS_CONNECT;
  r = OfficeTry(&range);
  if (r != RC_REPORTED || Proc_pos != POS_CONNECT)
    r = OfficeEnd(r, range);
  TraceStep("close");
  HandlesDrop();
  return r;
}

/*
** Fill the cell table from the clipboard.  Returns RC_OK with hyo
** filled, RC_MERGE_OUT for a merged area outside the pasted range,
** RC_NOMEM, RC_CANCEL (MSG_CANCELLED shown), RC_OFFICE (nothing shown;
** the driver reports by Proc_pos) or RC_REPORTED.
*/
int CalcAcc(void)
{
  Proc_pos = POS_START;
  Window_Refresh();
  if (Break_flag == BREAK_ASKED)
    return CancelEnd(CANCEL_KEEP);   /* nothing is touched yet */
  if (text_flag == TEXT_PLAIN || text_flag == TEXT_UTF8) {
    if (DataDivision(clip_data != NULL ? clip_data : L"") != RC_OK) {
      FreeArea();
      return RC_NOMEM;
    }
    ProgressView(90);
    return RC_OK;
  }
  return CalcOffice();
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
