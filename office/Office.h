/*
** What the steps of the Office bridge share among themselves: the UNO
** handles of one conversion, the pasted range's place, and the steps.
*/
#ifndef TV_OFFICE_H
#define TV_OFFICE_H

#include <string>

#include <rtl/ustring.hxx>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/frame/XDispatchHelper.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

#include "CalcCom.h"

namespace css = com::sun::star;

/* The UNO names every step of the bridge uses. */
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using css::beans::PropertyValue;
using css::beans::XPropertySet;
using rtl::OUString;

/* The UNO handles of one conversion, all empty outside CalcAcc. */
extern css::uno::Reference<css::lang::XComponent> ClDoc;        /* the scratch document */
extern css::uno::Reference<css::uno::XInterface> ClManager;     /* remote service manager */
extern css::uno::Reference<css::uno::XComponentContext> ClContext; /* remote context */
extern css::uno::Reference<css::frame::XModel> ClModel;         /* the document's model */
extern css::uno::Reference<css::sheet::XSpreadsheet> ClSheet;   /* its active sheet */
extern css::uno::Reference<css::frame::XDispatchHelper> ClHelper;     /* dispatch helper */
extern css::uno::Reference<css::frame::XDispatchProvider> ClProvider; /* the frame's */
extern css::uno::Reference<css::lang::XComponent> ClCopy;       /* the copy's own document */

extern int Paste_rows;   /* rows of the pasted range, before any cut */
extern int Paste_cols;   /* its columns */
extern int Trim_row;     /* the pasted row at the table's first row */
extern int Trim_col;     /* the pasted column at the table's first column */

extern const sal_Int32 ContentFlags;   /* the cells holding content */

enum { PROGRESS_SPAN = 60000 };   /* progress of the capture, in thousandths */

/* One PropertyValue with the given name and value. */
css::beans::PropertyValue Prop(const char *name, const css::uno::Any &value);

/* Connect.cpp: the remote service manager into ClManager. */
int OfficeConnect(void);

/* Scratch.cpp: the scratch document, the paste and the table's size. */
int ScratchOpen(void);
int RangePaste(int *range);
int TextFallback(void);
int SizeCheck(void);

/* Capture.cpp: the per-cell reading and what the batched one borrows. */
int CellCapture(void);
int CellRead(int j, int k);
int RowEnd(int j, int step);
int TextStore(const rtl::OUString &f, CELL_DATA *rec);
rtl::OUString FormulaText(const rtl::OUString &f);
void CellFormat(const css::uno::Reference<css::table::XCell> &cell,
                const css::uno::Reference<css::beans::XPropertySet> &cp, CELL_DATA *rec);
void CellFrame(const css::uno::Reference<css::beans::XPropertySet> &cp, CELL_DATA *rec);
css::table::CellRangeAddress MergedArea(const css::uno::Reference<css::table::XCell> &cell);
int AreaStore(const css::table::CellRangeAddress &a, int j, int k);
std::wstring Wide(const rtl::OUString &s);

/* Batch.cpp: the reading Capture_way asks for, with the colours. */
int CaptureRun(void);

/* Hidden.cpp: the lines the user hid, and the copy's document closed. */
int HiddenLeave(void);
void CopyClose(void);

#endif
