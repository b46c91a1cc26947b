/*
** The cell table and the conversion state that every stage shares,
** the only functions that create and destroy the table, and the
** splitting of plain text into cells.
*/
#ifndef TV_CALCCOM_H
#define TV_CALCCOM_H

#include <stdint.h>
#include <time.h>
#include <wchar.h>

#include "ExString.h"

enum { SIDE_LEFT, SIDE_RIGHT, SIDE_TOP, SIDE_BOTTOM };   /* line_* index */
enum { MA_COL0, MA_COL1, MA_ROW0, MA_ROW1 };             /* mrg_area index */

typedef struct {
  int start;                /* first character of the link's text in cell_str */
  int len;                  /* characters of the link's text */
  wchar_t *url;             /* its target, owned by the cell */
} CELL_LINK;

typedef struct {
  CHAR_LEN cell_str;        /* cell text; size -1: never got a buffer */
  int line_width[4];        /* border kind per side: 0 none, 1 thin, 2 thick */
  int64_t posh;             /* HoriJustify: 0 std 1 left 2 centre 3 right 4 block 5 repeat */
  int64_t posv;             /* VertJustify: 0 std 1 top 2 centre 3 bottom 4 block */
  int num_flag;             /* 1: a number, written right-aligned */
  int mrg_area[4];          /* anchor only: start/end column, start/end row */
  int mrg_pos;              /* 0 not merged, 1..9 position in a merged area */
  int mrgh;                 /* anchor only: column span */
  int mrgv;                 /* anchor only: row span */
  int mrg_origin;           /* record index of the area's anchor */
  int font_color;           /* 0xRRGGBB, automatic is 0 */
  int font_size;            /* whole points */
  int8_t font_bold;         /* 1 bold */
  int8_t font_italic;       /* 1 italic */
  int font_underline;       /* CharUnderline kind, 0 none */
  int font_strikethrough;   /* CharStrikeout kind, 0 none */
  int back_color;           /* 0xRRGGBB, no background is 0xFFFFFF */
  int line_color[4];        /* border colour per side */
  int line_double[4];       /* 1 where the side's line is a double line */
  CELL_LINK *links;         /* hyperlinks in text order, not overlapping; or null */
  int link_no;              /* entries of links */
} CELL_DATA;

enum {                      /* text_flag values */
  TEXT_NONE = 0,            /* nothing usable on the clipboard */
  TEXT_PLAIN = 1,           /* TEXT, STRING or COMPOUND_TEXT */
  TEXT_UTF8 = 2,            /* UTF8_STRING */
  TEXT_CALC = 3             /* a Calc selection */
};

enum {                      /* Break_flag values */
  BREAK_RUN = 0,            /* running */
  BREAK_ASKED = 1,          /* cancel requested by the user */
  BREAK_CLOSE = 2           /* closing, or cancel acknowledged */
};

enum {                      /* Proc_pos stages of the Office bridge */
  POS_START = 0,            /* cancel check, plain-text path */
  POS_CONNECT = 1,          /* bootstrapping and connecting */
  POS_CONNECTED = 3,        /* document set-up, GoToCell */
  POS_PASTE = 4,            /* paste */
  POS_CAPTURE = 5           /* reading the pasted range */
};

enum { AREA_NONE = 0, AREA_HELD = 3 };   /* Area_pos values */

extern CELL_DATA *hyo;          /* the cell table, row-major */
extern int Row_no;              /* rows of the table */
extern int Col_no;              /* columns of the table */
extern int Area_pos;            /* AREA_HELD while the table exists */
extern CHAR_LEN out_data;       /* finished markup, lives until exit */
extern int Out_alloc;           /* 1 while out_data owns a buffer */
extern CHAR_LEN out_wk_data;    /* writers' scratch string */
extern int Out_wk_alloc;        /* 1 while out_wk_data owns a buffer */
extern wchar_t *clip_data;      /* clipboard text */
extern int Clip_alloc;          /* 1 while clip_data owns its buffer */
extern void (*Writer_release)(void); /* frees the writer's own tables, or null */

enum { CONV_PARAM_CAP = 101 };  /* room of a converter setting, terminator included */
extern wchar_t In_shown_text[CONV_PARAM_CAP]; /* "ON": cells as Calc shows them */
extern wchar_t In_no_wait[CONV_PARAM_CAP];    /* "ON": no idle waits, quick reconnects */
extern wchar_t In_connect[CONV_PARAM_CAP];    /* "pipe": the server over a private UNO pipe */
extern wchar_t In_clip_keep[CONV_PARAM_CAP];  /* "ON": markup handed to a clipboard manager */
extern int text_flag;           /* TEXT_* kind of clipboard content */
extern int Allline_flag;        /* 1 once every cell is to get a border */
extern int Break_flag;          /* BREAK_* cancel protocol */
extern int Proc_pos;            /* POS_* stage of the Office bridge */
extern struct tm *Just1;        /* start time of the conversion */
extern struct tm *Just2;        /* end time of the conversion */
extern int Tmin;                /* elapsed minutes for MSG_DONE_TIME */
extern int Tsec;                /* elapsed seconds for MSG_DONE_TIME */

/* 1 when shown_text is "ON": a Calc selection's cells are captured as
** Calc shows them, and number cells and fields get num_flag 1. */
int ShownText(void);

/* 1 when no_wait is "ON": the driver does not pause, and the server is
** asked again every tenth of a second instead of every second. */
int NoWait(void);

/* 1 when Connect is "pipe": the server is reached over the user's own
** UNO pipe instead of the TCP port. */
int PipeConnect(void);

/* 1 when Keep is "ON": at the end the markup is handed to a running
** clipboard manager. */
int ClipKeep(void);

/*
** Is the text s of n characters a number as a spreadsheet reads one?
** An optional sign, digits with optional "," thousands groups (1 to 3
** digits, then groups of exactly 3), an optional decimal part, an
** optional exponent, an optional trailing "%".  At least one digit
** before or after the decimal point; no spaces.
*/
int NumberText(const wchar_t *s, size_t n);

/*
** With TABVUE_TRACE set, "STEP <name> <seconds>" on standard error: the
** monotonic clock when a stage of the conversion ended, so that a
** benchmark can tell where the time goes.  When TABVUE_TRACE_STOP names
** the stage too, the process then stops itself (SIGSTOP) until it is
** continued, so that a test can change the world between two stages.
** Otherwise nothing.
*/
void TraceStep(const char *name);

int AllocArea(void);
void FreeArea(void);

/* Release a table of n records with the cell texts it owns. */
void TableRelease(CELL_DATA *t, long long n);

/* Free what cell c owns (its text, its links); c keeps no buffer. */
void CellFree(CELL_DATA *c);

/*
** Give cell c a hyperlink on the len characters of its text from start,
** to url (copied).  Links come in text order; one that overlaps the one
** before or leaves the text is not added.  Returns RC_OK, or RC_NOMEM
** after MSG_NOMEM.
*/
int CellLinkAdd(CELL_DATA *c, int start, int len, const wchar_t *url);

/*
** May url be written as a link?  Only an http:, https:, ftp: or mailto:
** URL, or a relative one (no scheme), in any letter case; a scheme is
** read as a browser reads it, after leading blanks and controls and
** without tabs and line ends.  Anything else -- javascript:, data:,
** vbscript:, file: -- is written as its text alone.
*/
int LinkAllowed(const wchar_t *url);

/* Does url, read as LinkAllowed reads it, have a scheme (not relative)? */
int LinkAbsolute(const wchar_t *url);
int DataDivision(const wchar_t *text);

/* First capacity of out_data and out_wk_data.  Small: the markup grows
** by half as it needs, the scratch string to the longest cell's text, and
** most conversions need little. */
enum { OUT_START = 1000 };

/*
** Give the writer fresh out_wk_data and out_data of OUT_START characters
** each, releasing what an earlier run left.  Returns RC_OK, or RC_NOMEM
** after MSG_NOMEM with FreeArea called.
*/
int OutCreate(void);

/*
** Mark every cell of the merged area that the record at row j, column k
** of table t (cols columns) anchors, bounds taken from its mrg_area:
** position code column part (1 first, 2 middle, 3 last column) plus row
** part (0 first, 3 middle, 6 last row), and the anchor's index.
*/
void AreaMark(CELL_DATA *t, int cols, int j, int k);

/*
** Leave out of table t (*rows x *cols) every row whose row_shown flag
** and every column whose col_shown flag is 0, keeping the order of the
** rest.  A merged area shrinks by its hidden rows and columns; when its
** anchor is hidden, the anchor's record (text, formats, outline) moves
** to the area's first shown cell; an area left one cell wide and high is
** a plain cell, one wholly hidden disappears.  The texts of the cells
** left out are freed.  Returns RC_OK with *rows and *cols set to what is
** left (both 0 when every row or every column is hidden, the table then
** holding no text), or RC_NOMEM after MSG_NOMEM with the table unchanged.
*/
int TableHide(CELL_DATA *t, int *rows, int *cols, const unsigned char *row_shown,
              const unsigned char *col_shown);

/* Column and row span of every anchor cell of hyo; 0 in every other. */
void SpanSet(void);

/* A number cell whose alignment is not left, centre or right is written
** right-aligned: its posh becomes 3. */
void NumAlign(CELL_DATA *c);

/*
** Ask whether every cell may get a border (MSG_BORDER_ASK).  Returns
** RC_OK with Allline_flag set when the user agrees, else RC_CANCEL with
** nothing shown.
*/
int BorderAsk(void);

enum { CANCEL_KEEP = 0, CANCEL_FREE = 1 };   /* CancelEnd: FreeArea or not */

/*
** End a cancelled conversion: MSG_CANCELLED, then with CANCEL_FREE the
** table and its companions freed, then the close marked (Break_flag
** BREAK_CLOSE).  Returns RC_CANCEL.
*/
int CancelEnd(int release);

#endif
