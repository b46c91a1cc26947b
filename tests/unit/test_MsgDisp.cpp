/*
** The message table: every text, kind and button set exactly as the
** dialogs must show them, and numbers without text showing nothing.
*/
#include <gtest/gtest.h>
#include <string.h>
#include <set>

#include "CalcCom.h"
#include "GtkMain.h"
#include "MsgDisp.h"
#include "Writer.h"

/* What MsgDisp.cpp needs from the front end; no dialog is ever opened. */
GtkWidget *window = nullptr;
// ProgTitle, Tmin and Tsec are defined here only so MsgDisp.cpp links. The two time values stay at
// zero, because no test formats the elapsed-time message.
const char ProgTitle[] = "Tabvue Html変換 for Linux";
int Tmin = 0;
int Tsec = 0;
// Counts calls to the stub below, so NumbersWithoutTextShowNothing can tell whether MessageDisp
// reached its display path for a number that has no entry.
static int Refreshes = 0;
int Window_Refresh(void) { Refreshes++; return 0; }

// One row per message. The id labels failures, and no, kind, buttons and text are checked against
// what MessageFind returns. Texts are UTF-8 byte strings and are compared with strcmp, so a
// changed full-width character or newline fails.
static const struct {
  const char *id;
  int no, kind, buttons;
  const char *text;
} Expected[] = {
  /* id        message  kind  buttons  text */
    {"msg-done", MSG_DONE, MSGK_INFO, MSGB_OK, "データ変換が終了しました。\nOKボタンを押す前にテキストエディタ等にペーストしてから終了して下さい。"},
    {"msg-done-time", MSG_DONE_TIME, MSGK_INFO, MSGB_OK, "データ変換が終了しました。\nOKボタンを押す前にテキストエディタ等にペーストしてから終了して下さい。\n\n　経過時間 %d分 %d秒"},
    {"msg-border-ask", MSG_BORDER_ASK, MSGK_QUESTION, MSGB_OKCANCEL, "罫線データが設定されていません。\n全てのセルに罫線を付けて良いですか？"},
    {"msg-cancelled", MSG_CANCELLED, MSGK_INFO, MSGB_OK, "処理はキャンセルされました。"},
    {"msg-nocalc-edit", MSG_NOCALC_EDIT, MSGK_QUESTION, MSGB_OKCANCEL, "このソフトからコピーしたデータはCalcで編集出来ません。\n全てのセルに罫線を付けて良いですか？"},
    {"msg-conv-fail", MSG_CONV_FAIL, MSGK_ERROR, MSGB_OK, "データ変換に失敗しました。"},
    {"msg-free-fail", MSG_FREE_FAIL, MSGK_ERROR, MSGB_OK, "メモリを開放できません。"},
    {"msg-nomem", MSG_NOMEM, MSGK_ERROR, MSGB_OK, "メモリを確保できません。"},
    {"msg-memop", MSG_MEMOP, MSGK_ERROR, MSGB_OK, "メモリを操作できません。"},
    {"msg-nostart", MSG_NOSTART, MSGK_ERROR, MSGB_OK, "Calcを起動できませんでした。"},
    {"msg-nocalc", MSG_NOCALC, MSGK_ERROR, MSGB_OK, "Calcが見つかりませんでした。"},
    {"msg-clip-wopen", MSG_CLIP_WOPEN, MSGK_ERROR, MSGB_OK, "クリップボードの変換に失敗しました。\nクリップボードを書き込み用に開けません。"},
    {"msg-clip-winit", MSG_CLIP_WINIT, MSGK_ERROR, MSGB_OK, "クリップボードの変換に失敗しました。\nクリップボードを初期化できません。"},
    {"msg-clip-write", MSG_CLIP_WRITE, MSGK_ERROR, MSGB_OK, "クリップボードの変換に失敗しました。\nクリップボードに書き込めません。"},
    {"msg-clip-wclose", MSG_CLIP_WCLOSE, MSGK_ERROR, MSGB_OK, "クリップボードの変換に失敗しました。\n書き込み用に開いたクリップボードを閉じられません。"},
    {"msg-clip-ropen", MSG_CLIP_ROPEN, MSGK_ERROR, MSGB_OK, "クリップボードの変換に失敗しました。\nクリップボードを読み込み用に開けません。"},
    {"msg-clip-read", MSG_CLIP_READ, MSGK_ERROR, MSGB_OK, "クリップボードの変換に失敗しました。\nクリップボードからデータを読めません。"},
    {"msg-clip-rclose", MSG_CLIP_RCLOSE, MSGK_ERROR, MSGB_OK, "クリップボードの変換に失敗しました。\n読み込み用に開いたクリップボードを閉じられません。"},
    {"msg-nodata", MSG_NODATA, MSGK_ERROR, MSGB_OK, "クリップボードにデータがありません。"},
    {"msg-clip-bad", MSG_CLIP_BAD, MSGK_ERROR, MSGB_OK, "クリップボードのデータを処理できませんでした。"},
    {"msg-badchar", MSG_BADCHAR, MSGK_ERROR, MSGB_OK, "変換できない特殊文字があります。"},
    {"msg-noini", MSG_NOINI, MSGK_INFO, MSGB_OK, "初期化ファイルがありません。罫線が表示されないかもしれません。"},
    {"msg-ini-bad", MSG_INI_BAD, MSGK_ERROR, MSGB_OK, "初期化ファイルが読めません。UNICODEで記載していて、入力可能なファイルか確認して下さい。"},
    {"msg-ini-paths", MSG_INI_PATHS, MSGK_ERROR, MSGB_OK, "初期化ファイルのOffice_pathとRdb_pathは、両方を設定するか、両方を空にして下さい。"},
    {"msg-nordb", MSG_NORDB, MSGK_ERROR, MSGB_OK, "CalcSDK.rdbファイルがありません。"},
    {"msg-noserver", MSG_NOSERVER, MSGK_ERROR, MSGB_OK, "サーバープロセスを起動できませんでした。"},
    {"msg-noapppath", MSG_NOAPPPATH, MSGK_ERROR, MSGB_OK, "ソフトウェアを格納しているフォルダのパスを調べられませんでした。"},
    {"msg-norect", MSG_NORECT, MSGK_ERROR, MSGB_OK, "範囲は矩形で指定して下さい。"},
    {"msg-syserr", MSG_SYSERR, MSGK_ERROR, MSGB_OK, "システムエラー　SPRINTFの変数は最大5個まで指定できます。"},
};

TEST(MsgDisp, EveryTextExact)
{
  for (const auto &e : Expected) {
    // MessageFind must return a non-null entry. Its own number is also checked, so a lookup that
    // lands on a neighbouring row fails even if its text matched by chance.
    const MSG_ENTRY *m = MessageFind(e.no);
    ASSERT_NE(m, nullptr) << e.id;
    EXPECT_EQ(m->no, e.no) << e.id;
    EXPECT_EQ(m->kind, e.kind) << e.id;
    EXPECT_EQ(m->buttons, e.buttons) << e.id;
    EXPECT_STREQ(m->text, e.text) << e.id;
  }
}

/* The program's table and the expected one hold the same messages: a
** row added to MsgTable without its text here, or one dropped from it,
** shows as a missing id or number. */
TEST(MsgDisp, TableAndExpectedAgree)
{
  // Equal counts alone would miss one row swapped for another. The two loops that follow check
  // membership in both directions.
  size_t expected_rows = sizeof Expected / sizeof Expected[0];
  EXPECT_EQ(expected_rows, (size_t)MSG_COUNT);
  std::set<int> seen;
  for (const MSG_ENTRY &m : MsgTable) {
    // insert reports false for a number it already holds, which marks a duplicate row in MsgTable.
    EXPECT_TRUE(seen.insert(m.no).second) << "message " << m.no << " twice in MsgTable";
    bool found = false;
    for (const auto &e : Expected)
      found = found || e.no == m.no;
    EXPECT_TRUE(found) << "message " << m.no << " has no expected text";
  }
  // The reverse search catches an expected message that is absent from MsgTable even when the row
  // counts agree.
  for (const auto &e : Expected) {
    bool found = false;
    for (const MSG_ENTRY &m : MsgTable)
      found = found || m.no == e.no;
    EXPECT_TRUE(found) << e.id << " missing from MsgTable";
  }
}

TEST(MsgDisp, WideBlankAndFormats)
{
  /* U+3000 before the time and in the system error; only message 1 is
     ever formatted, with exactly two %d. */
  EXPECT_NE(strstr(MessageFind(MSG_DONE_TIME)->text, "\n\n\u3000経過時間 %d分 %d秒"), nullptr);
  // Each '%' found advances p by one before the next search. For MSG_DONE_TIME, "%d分 %d秒" counts
  // 2; any stray percent sign in another text makes its count non-zero.
  EXPECT_NE(strstr(MessageFind(MSG_SYSERR)->text, "エラー\u3000SPRINTF"), nullptr);
  for (const auto &e : Expected) {
    int pct = 0;
    for (const char *p = e.text; (p = strchr(p, '%')) != nullptr; p++)
      pct++;
    EXPECT_EQ(pct, e.no == MSG_DONE_TIME ? 2 : 0) << e.id;
  }
}

TEST(MsgDisp, NumbersWithoutTextShowNothing)
{
  std::set<int> known;
  for (const auto &e : Expected)
    known.insert(e.no);
  // Every number from -5 to 130 that has no expected row must look up to null, which covers the
  // gaps between message numbers and the values just outside them.
  for (int n = -5; n <= 130; n++) {
    if (known.count(n))
      continue;
    EXPECT_EQ(MessageFind(n), nullptr) << "msg-none-" << n;
  }
  // Gaps, negatives and INT_MAX are passed to MessageDisp. It must return 0 without calling
  // Window_Refresh; the counter is reset before each call so one number's refresh cannot hide
  // behind another's.
  static const int silent[] = {6, 10, 26, 37, 38, 40, 98, 100, -1, -5, 2147483647};
  for (int n : silent) {
    Refreshes = 0;
    EXPECT_EQ(MessageDisp(n), 0) << "msg-silent-" << n;
    EXPECT_EQ(Refreshes, 0) << "msg-silent-" << n;
  }
}
