/*
** The message table: every text the programs show, by number, and the
** lookup of one message.
*/
#include <stddef.h>

#include "MsgDisp.h"

/*
** Every message the programs show, by number.  The blank before the
** time in MSG_DONE_TIME (and in MSG_SYSERR) is U+3000.
*/
const MSG_ENTRY MsgTable[] = {
  /* message       kind           buttons        text */
  { MSG_DONE       , MSGK_INFO    , MSGB_OK      , "データ変換が終了しました。\nOKボタンを押す前にテキストエディタ等にペーストしてから終了して下さい。" },
  { MSG_DONE_TIME  , MSGK_INFO    , MSGB_OK      , "データ変換が終了しました。\nOKボタンを押す前にテキストエディタ等にペーストしてから終了して下さい。\n\n　経過時間 %d分 %d秒" },
  { MSG_BORDER_ASK , MSGK_QUESTION, MSGB_OKCANCEL, "罫線データが設定されていません。\n全てのセルに罫線を付けて良いですか？" },
  { MSG_CANCELLED  , MSGK_INFO    , MSGB_OK      , "処理はキャンセルされました。" },
  { MSG_NOCALC_EDIT, MSGK_QUESTION, MSGB_OKCANCEL, "このソフトからコピーしたデータはCalcで編集出来ません。\n全てのセルに罫線を付けて良いですか？" },
  { MSG_CONV_FAIL  , MSGK_ERROR   , MSGB_OK      , "データ変換に失敗しました。" },
  { MSG_FREE_FAIL  , MSGK_ERROR   , MSGB_OK      , "メモリを開放できません。" },
  { MSG_NOMEM      , MSGK_ERROR   , MSGB_OK      , "メモリを確保できません。" },
  { MSG_MEMOP      , MSGK_ERROR   , MSGB_OK      , "メモリを操作できません。" },
  { MSG_NOSTART    , MSGK_ERROR   , MSGB_OK      , "Calcを起動できませんでした。" },
  { MSG_NOCALC     , MSGK_ERROR   , MSGB_OK      , "Calcが見つかりませんでした。" },
  { MSG_CLIP_WOPEN , MSGK_ERROR   , MSGB_OK      , "クリップボードの変換に失敗しました。\nクリップボードを書き込み用に開けません。" },
  { MSG_CLIP_WINIT , MSGK_ERROR   , MSGB_OK      , "クリップボードの変換に失敗しました。\nクリップボードを初期化できません。" },
  { MSG_CLIP_WRITE , MSGK_ERROR   , MSGB_OK      , "クリップボードの変換に失敗しました。\nクリップボードに書き込めません。" },
  { MSG_CLIP_WCLOSE, MSGK_ERROR   , MSGB_OK      , "クリップボードの変換に失敗しました。\n書き込み用に開いたクリップボードを閉じられません。" },
  { MSG_CLIP_ROPEN , MSGK_ERROR   , MSGB_OK      , "クリップボードの変換に失敗しました。\nクリップボードを読み込み用に開けません。" },
  { MSG_CLIP_READ  , MSGK_ERROR   , MSGB_OK      , "クリップボードの変換に失敗しました。\nクリップボードからデータを読めません。" },
  { MSG_CLIP_RCLOSE, MSGK_ERROR   , MSGB_OK      , "クリップボードの変換に失敗しました。\n読み込み用に開いたクリップボードを閉じられません。" },
  { MSG_NODATA     , MSGK_ERROR   , MSGB_OK      , "クリップボードにデータがありません。" },
  { MSG_CLIP_BAD   , MSGK_ERROR   , MSGB_OK      , "クリップボードのデータを処理できませんでした。" },
  { MSG_BADCHAR    , MSGK_ERROR   , MSGB_OK      , "変換できない特殊文字があります。" },
  { MSG_NOINI      , MSGK_INFO    , MSGB_OK      , "初期化ファイルがありません。罫線が表示されないかもしれません。" },
  { MSG_INI_BAD    , MSGK_ERROR   , MSGB_OK      , "初期化ファイルが読めません。UNICODEで記載していて、入力可能なファイルか確認して下さい。" },
  { MSG_INI_PATHS  , MSGK_ERROR   , MSGB_OK      , "初期化ファイルのOffice_pathとRdb_pathは、両方を設定するか、両方を空にして下さい。" },
  { MSG_NORDB      , MSGK_ERROR   , MSGB_OK      , "CalcSDK.rdbファイルがありません。" },
  { MSG_NOSERVER   , MSGK_ERROR   , MSGB_OK      , "サーバープロセスを起動できませんでした。" },
  { MSG_NOAPPPATH  , MSGK_ERROR   , MSGB_OK      , "ソフトウェアを格納しているフォルダのパスを調べられませんでした。" },
  { MSG_NORECT     , MSGK_ERROR   , MSGB_OK      , "範囲は矩形で指定して下さい。" },
  { MSG_SYSERR     , MSGK_ERROR   , MSGB_OK      , "システムエラー　SPRINTFの変数は最大5個まで指定できます。" },
};

// The build stops unless the table has exactly MSG_COUNT rows, so adding a message number without
// a row, or a row without a number, is caught at compile time. Only the count is checked: a row
// whose number is wrong or repeated still passes.
static_assert(sizeof MsgTable / sizeof MsgTable[0] == MSG_COUNT,
              "message table and its count differ");

/* The table entry of message n, or null when n has no text. */
const MSG_ENTRY *MessageFind(int n)
{
  // The search matches each row's stored number rather than using n as an index, so rows need not
  // follow the order of the numbers. When two rows carry the same number, the earlier one is
  // returned. Each lookup compares up to MSG_COUNT rows.
  for (size_t i = 0; i < MSG_COUNT; i++)
    if (MsgTable[i].no == n)
      return &MsgTable[i];
  // Any n that no row carries ends here, negative numbers included, so a caller must test for null
  // before it reads the entry's kind, buttons or text.
  return NULL;
}

