/*
** The Office bridge's entry CalcAcc: the steps from the connection to
** the closed scratch document, and the UNO handles of one conversion.
*/
#include <stdlib.h>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/ustring.hxx>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/frame/XDispatchHelper.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

#include "Office.h"
#include "CalcSDK.h"
#include "GtkMain.h"
#include "MsgDisp.h"
#include "Result.h"

/* The UNO handles of one conversion, all empty outside CalcAcc. */
Reference<css::lang::XComponent> ClDoc;        /* the scratch document */
Reference<css::uno::XInterface> ClManager;     /* remote service manager */
Reference<css::uno::XComponentContext> ClContext; /* remote context */
Reference<css::frame::XModel> ClModel;         /* the document's model */
Reference<css::sheet::XSpreadsheet> ClSheet;   /* its active sheet */
Reference<css::frame::XDispatchHelper> ClHelper;     /* dispatch helper */
Reference<css::frame::XDispatchProvider> ClProvider; /* the frame's */
Reference<css::lang::XComponent> ClCopy;       /* the copy's own document */

/* One PropertyValue with the given name and value. */
PropertyValue Prop(const char *name, const Any &value)
{
  PropertyValue p;
  p.Name = OUString::createFromAscii(name);
  p.Value = value;
  return p;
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
