/*
** The Office bridge: connect to the LibreOffice server, paste the
** clipboard into a hidden scratch spreadsheet and capture its cells.
*/
#ifndef TV_CALCSDK_H
#define TV_CALCSDK_H

#include "CalcCom.h"

enum {                         /* Capture_way values */
  CAPTURE_RANGE = 0,           /* batched reading of the whole range */
  CAPTURE_CELL = 1,            /* one cell after the other */
  CAPTURE_BOTH = 2             /* per-cell into Cell_ref, then batched */
};

extern int Capture_way;        /* the reading CalcAcc uses; tools change it */
extern CELL_DATA *Cell_ref;    /* CAPTURE_BOTH: the per-cell table */
extern double Capture_secs;    /* wall time of the last capture, seconds */

/*
** Fill the cell table from the clipboard.  Returns RC_OK with hyo
** filled, RC_MERGE_OUT, RC_NOMEM, RC_CANCEL (MSG_CANCELLED shown),
** RC_OFFICE (nothing shown) or RC_REPORTED.
*/
int CalcAcc(void);

/* Close the scratch document, if one is open.  Returns RC_OK or
** RC_OFFICE. */
int CalcEnd(void);

/*
** The table's shown flags (n entries, the first at pasted line `at`)
** from the copy's (src, len entries from the copied range's first line,
** read from its visible cells; `content` of them reach its last line
** with content).  No line shown in src: none in the table.  A paste
** holding every line with content -- or more, as whole columns or the
** whole sheet do -- maps line by line.  A paste holding fewer left out
** a filter's rows; that is sound only when they were exactly the hidden
** ones, and then every pasted line is shown.  Returns 1, or 0 when it
** cannot be told (a filter and rows hidden by hand together).
*/
int LinesMap(const unsigned char *src, long len, long content, int pasted, int at,
             unsigned char *dst, int n);

/* Release Cell_ref with its texts (Row_no x Col_no records). */
void CellRefFree(void);

#endif
