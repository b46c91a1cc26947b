/*
** The conversion driver: the Office bridge fills the cell table, the
** driver completes borders and merged areas, the writer builds the
** markup, the clipboard offers it and the closing message waits for OK.
*/
#include <unistd.h>
#include <time.h>

#include "CalcGet.h"
#include "CalcCom.h"
#include "CalcSDK.h"
#include "FileIo.h"
#include "GtkMain.h"
#include "MsgDisp.h"
#include "Result.h"
#include "Writer.h"

enum { MSG_NONE = -1 };   /* a stage that shows nothing */

/* What a failure of the Office bridge shows, by the stage it reached. */
static const struct { int pos; int msg; } StageMsg[] = {
  /* Proc_pos        message */
  { POS_START,       MSG_NONE },
  { POS_CONNECT,     MSG_NOSTART },
  { POS_PASTE,       MSG_CLIP_BAD },
};
enum { STAGE_MSG_COUNT = 3 };
static_assert(sizeof StageMsg / sizeof StageMsg[0] == STAGE_MSG_COUNT,
              "stage table and its count differ");

/* The message for a bridge failure at stage pos; MSG_CONV_FAIL for any
** other stage. */
int StageMessage(int pos)
{
  for (int i = 0; i < STAGE_MSG_COUNT; i++)
    if (StageMsg[i].pos == pos)
      return StageMsg[i].msg;
  return MSG_CONV_FAIL;
}

/* Has any side of any of the n cells a border? */
static int BorderAnywhere(long long n)
{
  for (long long i = 0; i < n; i++)
    for (int s = 0; s < 4; s++)
      if (hyo[i].line_width[s] != 0)
        return 1;
  return 0;
}

/*
** Borders for the whole table: when no cell has any border, ask for a
** Calc selection whether every cell may get one (plain text was asked
** before), then give every cell a thin border.  A table with a border
** anywhere stays as captured.  Returns RC_OK, or RC_CANCEL (message
** MSG_CANCELLED shown, table freed) when the user declines.
*/
int BorderComplete(void)
{
  long long n = (long long)Row_no * Col_no;

  if (BorderAnywhere(n))
    return RC_OK;
  if (text_flag == TEXT_CALC && Allline_flag == 0 && BorderAsk() != RC_OK)
    return CancelEnd(CANCEL_FREE);
  for (long long i = 0; i < n; i++)
    for (int s = 0; s < 4; s++)
      hyo[i].line_width[s] = 1;
  return RC_OK;
}

/* Outline one merged area with its anchor's borders; no inner borders. */
static void MergeOutline(const CELL_DATA *anchor)
{
  int c0 = anchor->mrg_area[MA_COL0], c1 = anchor->mrg_area[MA_COL1];
  int r0 = anchor->mrg_area[MA_ROW0], r1 = anchor->mrg_area[MA_ROW1];
  int left = anchor->line_width[SIDE_LEFT], top = anchor->line_width[SIDE_TOP];
  int right = anchor->line_width[SIDE_RIGHT];    /* saved: the anchor is */
  int bottom = anchor->line_width[SIDE_BOTTOM];  /* rewritten below */

  for (int l = c0; l <= c1; l++)
    for (int m = r0; m <= r1; m++) {
      CELL_DATA *c = &hyo[(long long)Col_no * m + l];
      c->line_width[SIDE_LEFT] = l == c0 ? left : 0;
      c->line_width[SIDE_RIGHT] = l == c1 ? right : 0;
      c->line_width[SIDE_TOP] = m == r0 ? top : 0;
      c->line_width[SIDE_BOTTOM] = m == r1 ? bottom : 0;
    }
}

/*
** Spread the anchor's borders around every merged area, in row-major
** order.  An area whose bounds lie outside the table shows MSG_NORECT
** (MSG_NORECT) and frees the table.  Returns RC_OK or RC_REPORTED.
*/
int MergeSpread(void)
{
  long long n = (long long)Row_no * Col_no;

  for (long long i = 0; i < n; i++) {
    const CELL_DATA *a = &hyo[i];
    if (a->mrg_pos != 1)
      continue;
    if (a->mrg_area[MA_COL1] >= Col_no || a->mrg_area[MA_ROW1] >= Row_no
        || a->mrg_area[MA_COL0] < 0 || a->mrg_area[MA_ROW0] < 0
        || a->mrg_area[MA_COL0] > a->mrg_area[MA_COL1]
        || a->mrg_area[MA_ROW0] > a->mrg_area[MA_ROW1]) {
      MessageDisp(MSG_NORECT);
      FreeArea();
      return RC_REPORTED;
    }
    MergeOutline(a);
  }
  return RC_OK;
}

/*
** Seconds from start to end, from their clock fields; a different day
** of the month counts one day more, so a run across midnight is right.
*/
int ElapsedSeconds(const struct tm *start, const struct tm *end)
{
  int s = ((end->tm_hour - start->tm_hour) * 60
           + (end->tm_min - start->tm_min)) * 60
          + (end->tm_sec - start->tm_sec);

  if (end->tm_mday != start->tm_mday)
    s += 86400;
  return s;
}

/*
** Closing message, with the elapsed time when the setting asks for it.
** Without a start time (or a clock that cannot be read) the time
** report still comes, as 0 minutes 0 seconds.
*/
static void ClosingMessage(void)
{
  if (TimeLog != 1) {
    MessageDisp(MSG_DONE);
    return;
  }
  Tmin = 0;
  Tsec = 0;
  if (Just1 != NULL) {
    struct tm start = *Just1;   /* localtime may reuse the same storage */
    time_t now = time(NULL);
    Just2 = localtime(&now);
    if (Just2 != NULL) {
      int s = ElapsedSeconds(&start, Just2);
      Tmin = s / 60;
      Tsec = s % 60;
    }
  }
  MessageDisp(MSG_DONE_TIME);
}

/*
** The table writer.  Returns RC_OK, or RC_REPORTED after its failure
** has been shown (MSG_NOMEM for memory, MSG_CONV_FAIL for anything it
** has not reported itself); the table is freed on failure.
*/
static int WriterRun(void)
{
  int r = MakeData();

  if (r == RC_OK)
    return RC_OK;
  if (r == RC_NOMEM)
    MessageDisp(MSG_NOMEM);
  else if (r != RC_CANCEL && r != RC_REPORTED)
    MessageDisp(MSG_CONV_FAIL);
  FreeArea();
  return RC_REPORTED;
}

/*
** A failure of the Office bridge: RC_NOMEM, RC_CANCEL and RC_REPORTED
** were shown by the bridge; any other shows the message of the stage it
** reached.  Frees whatever the bridge left of the table.  Returns
** RC_REPORTED.
*/
static int BridgeFailed(int r)
{
  int msg;

  if (r == RC_NOMEM || r == RC_CANCEL || r == RC_REPORTED)
    return RC_REPORTED;
  msg = StageMessage(Proc_pos);
  if (msg != MSG_NONE)
    MessageDisp(msg);
  FreeArea();
  return RC_REPORTED;
}

/* The keys every converter reads besides the writer's own, empty by
** default.  No key holds, or is held in, another key of its section
** (Path also has Office_path and Rdb_path). */
static const struct {
  const wchar_t *section; const wchar_t *name; wchar_t *target;
} ConvKeys[] = {
  /* section       key           global */
  { L"Param",     L"shown_text", In_shown_text },
  { L"Param",     L"no_wait",    In_no_wait },
  { L"Path",      L"Connect",    In_connect },
  { L"Clipboard", L"Keep",       In_clip_keep },
};
enum { CONV_KEY_COUNT = 4 };
static_assert(sizeof ConvKeys / sizeof ConvKeys[0] == CONV_KEY_COUNT,
              "ConvKeys and CONV_KEY_COUNT differ");

void ConverterParamGet(void)
{
  for (int i = 0; i < CONV_KEY_COUNT; i++)
    GetProfileWrapp(PROF_LOOKUP, NULL, ConvKeys[i].section, ConvKeys[i].name, L"",
                    ConvKeys[i].target, CONV_PARAM_CAP);
  ParamGet();
}

/* The driver's pause of a second after the bridge and after the
** clipboard claim; with no_wait on there is nothing to wait for: the
** scratch document is closed and the claim complete by then. */
static void Pause(void)
{
  if (!NoWait())
    sleep(1);
}

/*
** Run one conversion.  Returns RC_OK (the closing message answered),
** RC_CANCEL (MSG_CANCELLED shown) or RC_REPORTED (failure shown).
*/
int CalcGet(void)
{
  int r = CalcAcc();

  if (r != RC_OK)
    return BridgeFailed(r);
  Pause();
  if ((r = BorderComplete()) != RC_OK)
    return r;
  if ((r = MergeSpread()) != RC_OK)
    return r;
  if ((r = WriterRun()) != RC_OK)
    return r;
  TraceStep("writer");
  Window_Refresh();
  if (Break_flag == BREAK_ASKED)
    return CancelEnd(CANCEL_FREE);
  ClipWrite(out_data.str);
  TraceStep("claim");
  Pause();
  FreeArea();
  ProgressView(100);
  ClosingMessage();
  return RC_OK;
}
