/*
** Start-up and progress window of the converters, the cancel protocol,
** clipboard intake (what the clipboard holds and its text) and clipboard
** output (the markup offered until the program ends).
*/
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <locale.h>
#include <gtk/gtk.h>
#include <sal/main.h>

#include "GtkMain.h"
#include "CalcCom.h"
#include "CalcGet.h"
#include "FileIo.h"
#include "MsgDisp.h"
#include "Result.h"
#include "VersionGet.h"
#include "Writer.h"

typedef struct {
  GtkWidget *window;   /* the toplevel window */
  GtkWidget *pbar;     /* the progress bar */
} CallbackData;

GtkWidget *window = NULL;             /* the progress window; null before and after */
static int close_button = 0;          /* 1 once the program itself asked to close */
static CallbackData *gdata = NULL;    /* user data of the delete and destroy handlers */
static GdkAtom atom_targets;          /* "TARGETS" */
static GdkAtom atom_compound;         /* "COMPOUND_TEXT" */
static GdkAtom atom_text;             /* "TEXT" */
static GdkAtom atom_utf8;             /* "UTF8_STRING" */
static GdkAtom atom_manager;          /* "CLIPBOARD_MANAGER" */
static wchar_t *clipdata = NULL;      /* markup offered on the clipboard */
static GMainLoop *store_loop = NULL;  /* runs while the hand-over waits */
static guint store_timer = 0;         /* the hand-over's time limit, 0 once fired */

/* A Calc selection: a target that begins with clip_key1 and names Calc. */
static const char clip_key1[] = "application/x-openoffice-objectdescriptor-xml";
static const char clip_key2[] = "calc";
static const char calc_class[] = "47BBB4CB-CE4C-4E80-A591-42D9AE74950F";


enum {                      /* info numbers of the offered targets */
  OUT_STRING, OUT_TEXT, OUT_COMPOUND, OUT_UTF8
};

static GtkTargetEntry out_targets[] = {
  /* target            flags  info */
  { (gchar *)"STRING",        0, OUT_STRING },
  { (gchar *)"TEXT",          0, OUT_TEXT },
  { (gchar *)"COMPOUND_TEXT", 0, OUT_COMPOUND },
  { (gchar *)"UTF8_STRING",   0, OUT_UTF8 },
};
enum { OUT_TARGET_COUNT = 4 };
static_assert(sizeof out_targets / sizeof out_targets[0] == OUT_TARGET_COUNT,
              "offered targets and their count differ");

enum { STORE_WAIT_MS = 1000 };   /* longest wait for the clipboard manager */

static void ClipHandOver(void);   /* clipboard output, below */

/* ---------------------------------------------------------------------
** Window services and the cancel protocol.
*/

/* Run pending window events.  Returns 0. */
int Window_Refresh(void)
{
  while (gtk_events_pending())
    gtk_main_iteration();
  return 0;
}

/* Show n on the progress bar (1 when n is above 100) and refresh. */
int ProgressView(int n)
{
  if (n > 100)
    n = 1;
  if (gdata != NULL && gdata->pbar != NULL)
    gtk_progress_set_value(GTK_PROGRESS(gdata->pbar), n);
  Window_Refresh();
  return 0;
}

/*
** The cancel button's handler, with the toplevel window as its widget:
** raise the cancel request unless the program is closing, and post a
** delete event for the window.  Returns 0.
*/
static int button_push_message(GtkWidget *widget, gpointer data)
{
  GdkEvent *ev;

  (void)data;
  if (Break_flag != BREAK_CLOSE)
    Break_flag = BREAK_ASKED;
  if (widget == NULL || widget->window == NULL)
    return 0;
  ev = gdk_event_new(GDK_DELETE);
  ev->any.window = GDK_WINDOW(g_object_ref(widget->window));
  ev->any.send_event = FALSE;
  gdk_event_put(ev);
  gdk_event_free(ev);
  return 0;
}

/* End the program from any stage: the posted delete event is let through. */
int WinClose(void)
{
  close_button = 1;
  Break_flag = BREAK_CLOSE;
  button_push_message(window, NULL);
  return 0;
}

/*
** Delete handler: while the program runs, closing only raises the
** cancel request; once it is closing the window may go.
*/
static gboolean cancel_message(GtkWidget *widget, GdkEvent *event, gpointer data)
{
  (void)widget;
  (void)event;
  (void)data;
  if (Break_flag == BREAK_CLOSE)
    return FALSE;
  if (close_button == 0)
    Break_flag = BREAK_ASKED;
  return TRUE;
}

/* Destroy handler: free the markup and the record, end the main loop. */
static void destroy_progress(GtkWidget *widget, gpointer data)
{
  (void)widget;
  if (Out_alloc == 1)
    CharLenFree(&out_data);
  Out_alloc = 0;
  window = NULL;
  gdata = NULL;
  g_free(data);
  gtk_main_quit();
}

/* ---------------------------------------------------------------------
** Clipboard intake.
*/

/* Does the object-descriptor target name a Calc selection? */
static int IsCalcTarget(const char *name)
{
  size_t n = strlen(calc_class);

  if (strncmp(name, clip_key1, strlen(clip_key1)) != 0)
    return 0;
  if (strstr(name, clip_key2) != NULL)
    return 1;
  for (const char *p = name; *p != '\0'; p++)
    if (strncasecmp(p, calc_class, n) == 0)
      return 1;
  return 0;
}

/* The text_flag kind a target of this name offers; TEXT_NONE for any
** other target. */
static int TargetKind(const char *name)
{
  static const char *const plain[] = { "TEXT", "STRING", "COMPOUND_TEXT" };

  if (IsCalcTarget(name))
    return TEXT_CALC;
  if (strcmp(name, "UTF8_STRING") == 0)
    return TEXT_UTF8;
  for (size_t k = 0; k < sizeof plain / sizeof plain[0]; k++)
    if (strcmp(name, plain[k]) == 0)
      return TEXT_PLAIN;
  return TEXT_NONE;
}

/*
** Classify the clipboard by its targets: a Calc selection wins over
** UTF-8 text, which wins over other text, in any order of the list.
*/
static void TargetsClassify(const GdkAtom *atoms, int count)
{
  for (int i = 0; i < count; i++) {
    gchar *name = gdk_atom_name(atoms[i]);
    int kind;
    if (name == NULL)
      continue;
    kind = TargetKind(name);
    if (kind > text_flag)
      text_flag = kind;
    g_free(name);
  }
}

/*
** The text target to ask for: the first COMPOUND_TEXT or TEXT of the
** list; else UTF8_STRING when offered (its bytes are UTF-8, which a
** STRING answer would pass off as Latin-1); else STRING.
*/
static GdkAtom TextTarget(const GdkAtom *atoms, int count)
{
  int utf8 = 0;

  for (int i = 0; i < count; i++) {
    if (atoms[i] == atom_compound || atoms[i] == atom_text)
      return atoms[i];
    if (atoms[i] == atom_utf8)
      utf8 = 1;
  }
  return utf8 ? atom_utf8 : GDK_TARGET_STRING;
}

/*
** The first string of a text answer in the locale's multibyte encoding,
** newly allocated with g_malloc, or null when the answer yields none or
** cannot be represented in the locale.
*/
static gchar *AnswerText(GtkSelectionData *sd)
{
  gchar *res = NULL;

  if (sd->target == atom_utf8) {
    res = g_locale_from_utf8((const gchar *)sd->data, sd->length, NULL, NULL, NULL);
  } else {
    gchar **list = NULL;
    int n = gdk_text_property_to_text_list(sd->type, sd->format, sd->data,
                                           sd->length, &list);
    if (n > 0 && list != NULL)
      res = g_strdup(list[0]);
    if (list != NULL)
      gdk_free_text_list(list);
  }
  return res;
}

/* clip_data from the multibyte text s.  Returns 0, MSG_NOMEM, or
** MSG_CLIP_BAD when s is not valid in the locale (clip_data null). */
static int ClipWiden(const gchar *s)
{
  size_t bytes = strlen(s);

  clip_data = (wchar_t *)malloc((bytes + 1) * sizeof(wchar_t));
  if (clip_data == NULL)
    return MSG_NOMEM;
  Clip_alloc = 1;
  if (mbstowcs(clip_data, s, bytes + 1) == (size_t)-1) {
    free(clip_data);
    clip_data = NULL;
    Clip_alloc = 0;
    return MSG_CLIP_BAD;
  }
  return 0;
}

/*
** Store the text answer as wide characters in clip_data.  Returns 0,
** or the message to show: MSG_CLIP_BAD when plain text yields no text
** (no string, an empty one, or one not valid in the locale), MSG_NOMEM
** when memory is short.  A Calc selection without text goes on with
** clip_data null.
*/
static int ClipStore(GtkSelectionData *sd)
{
  gchar *s = AnswerText(sd);
  int msg;

  if (s == NULL || (s[0] == '\0' && text_flag != TEXT_CALC))
    msg = text_flag == TEXT_CALC ? 0 : MSG_CLIP_BAD;
  else
    msg = ClipWiden(s);
  g_free(s);
  return msg;
}

/* Run the conversion, hand the markup on when asked to, and close the
** program, whatever the conversion returns. */
static void ConvertAndClose(void)
{
  TraceStep("clipboard");
  Window_Refresh();
  CalcGet();
  TraceStep("answered");
  ClipHandOver();
  WinClose();
}

/* Show message msg and close the program. */
static void FailAndClose(int msg)
{
  MessageDisp(msg);
  WinClose();
}

/* Is sd the answer to the TARGETS request, with targets in it? */
static int IsTargetsAnswer(const GtkSelectionData *sd, GdkAtom targets)
{
  return sd->selection == GDK_SELECTION_CLIPBOARD && sd->target == targets
         && sd->type == GDK_SELECTION_TYPE_ATOM && sd->length > 0;
}

/*
** The targets have arrived: classify them, ask the border question for
** plain text, and request the text.  A declined question ends the
** program as cancelled.
*/
static void TargetsArrived(GtkSelectionData *sd)
{
  const GdkAtom *atoms = (const GdkAtom *)sd->data;
  int count = sd->length / (int)sizeof(GdkAtom);

  TargetsClassify(atoms, count);
  if ((text_flag == TEXT_PLAIN || text_flag == TEXT_UTF8) && BorderAsk() != RC_OK) {
    CancelEnd(CANCEL_KEEP);
    WinClose();
    return;
  }
  if (text_flag == TEXT_NONE) {
    FailAndClose(MSG_NODATA);
    return;
  }
  Window_Refresh();
  gtk_selection_convert(window, GDK_SELECTION_CLIPBOARD, TextTarget(atoms, count),
                        GDK_CURRENT_TIME);
}

/* Is sd an answer with text in one of the text targets? */
static int IsTextAnswer(const GtkSelectionData *sd)
{
  return sd->selection == GDK_SELECTION_CLIPBOARD && sd->length > 0
         && (sd->target == atom_compound || sd->target == atom_text
             || sd->target == GDK_TARGET_STRING || sd->target == atom_utf8);
}

/*
** The text has arrived, or an answer that brought none: store the text
** and convert.  Nothing usable on the clipboard ends with MSG_NODATA,
** plain text without text with MSG_CLIP_BAD; a Calc selection is
** converted without text.
*/
static void TextArrived(GtkSelectionData *sd)
{
  int msg;

  if (text_flag != TEXT_NONE && IsTextAnswer(sd)) {
    Window_Refresh();
    if ((msg = ClipStore(sd)) != 0)
      FailAndClose(msg);
    else
      ConvertAndClose();
  } else if (text_flag == TEXT_NONE) {
    FailAndClose(MSG_NODATA);
  } else if (text_flag == TEXT_CALC) {
    ConvertAndClose();
  } else {
    FailAndClose(MSG_CLIP_BAD);   /* plain text, but no text came */
  }
}

/*
** The window's selection-received handler, for the answer to the
** TARGETS request (data holds that atom) and for the answer to the
** text request.
*/
static void signal_selection_received(GtkWidget *widget, GtkSelectionData *sd,
                                      guint time, gpointer data)
{
  (void)widget;
  (void)time;
  if (IsTargetsAnswer(sd, (GdkAtom)data))
    TargetsArrived(sd);
  else
    TextArrived(sd);
}

/* The atoms of the targets intake asks for. */
static void AtomsIntern(void)
{
  atom_targets = gdk_atom_intern("TARGETS", FALSE);
  atom_compound = gdk_atom_intern("COMPOUND_TEXT", FALSE);
  atom_text = gdk_atom_intern("TEXT", FALSE);
  atom_utf8 = gdk_atom_intern("UTF8_STRING", FALSE);
}

/*
** The window's realize handler: note the start time, announce the type
** registry (or end with MSG_NOCALC when no installation was found) and
** ask the clipboard for its targets.
*/
static void signal_realize(GtkWidget *widget, gpointer data)
{
  time_t now = time(NULL);

  (void)widget;
  (void)data;
  Just1 = localtime(&now);
  if (Verno != VERNO_OK) {
    MessageDisp(MSG_NOCALC);
    WinClose();
    return;
  }
  EnvSet();
  AtomsIntern();
  g_signal_connect(G_OBJECT(window), "selection-received",
                   G_CALLBACK(signal_selection_received), (gpointer)atom_targets);
  gtk_selection_convert(window, GDK_SELECTION_CLIPBOARD, atom_targets,
                        GDK_CURRENT_TIME);
  TraceStep("window");
}

/* ---------------------------------------------------------------------
** Clipboard output.
*/

/*
** The markup in the locale's multibyte encoding, in a buffer the caller
** frees, its length in *n.  Markup the locale cannot represent ends the
** program (MSG_CONV_FAIL), as does a failed allocation (MSG_MEMOP);
** both exit with status 0.
*/
static char *MarkupBytes(size_t *n)
{
  char *buf;

  *n = wcstombs(NULL, clipdata, 0);
  if (*n == (size_t)-1 || *n == 0) {
    MessageDisp(MSG_CONV_FAIL);
    exit(0);
  }
  buf = (char *)malloc(*n + 1);
  if (buf == NULL) {
    MessageDisp(MSG_MEMOP);
    exit(0);
  }
  wcstombs(buf, clipdata, *n + 1);
  buf[*n] = '\0';
  return buf;
}

/* Answer TEXT or COMPOUND_TEXT with the compound text of buf. */
static void AnswerCompound(GtkSelectionData *sd, const char *buf)
{
  GdkAtom enc;
  gint fmt, len;
  guchar *ct = NULL;

  if (gdk_string_to_compound_text(buf, &enc, &fmt, &ct, &len) == 0 && ct != NULL)
    gtk_selection_data_set(sd, enc, fmt, ct, len);
  if (ct != NULL)
    gdk_free_compound_text(ct);
}

/* Answer UTF8_STRING with the markup converted to UTF-8. */
static void AnswerUtf8(GtkSelectionData *sd)
{
  glong len = 0;
  gchar *u = g_ucs4_to_utf8((const gunichar *)clipdata, -1, NULL, &len, NULL);

  if (u != NULL)
    gtk_selection_data_set(sd, atom_utf8, 8, (const guchar *)u, (gint)len);
  g_free(u);
}

/*
** The window's selection-get handler: answer one request for the
** markup.  The answer stays a refusal unless a conversion succeeds.
*/
static void signal_selection_out(GtkWidget *widget, GtkSelectionData *sd,
                                 guint info, guint time, gpointer data)
{
  size_t n;
  char *buf = MarkupBytes(&n);

  (void)widget;
  (void)time;
  (void)data;
  if (sd->selection == GDK_SELECTION_CLIPBOARD) {
    if (info == OUT_STRING)
      gtk_selection_data_set(sd, GDK_TARGET_STRING, 8, (const guchar *)buf, (gint)n);
    else if (info == OUT_TEXT || info == OUT_COMPOUND)
      AnswerCompound(sd, buf);
    else if (info == OUT_UTF8)
      AnswerUtf8(sd);
  }
  free(buf);
}

/* Offer text on the clipboard until the window goes.  Returns 0. */
int ClipWrite(wchar_t *text)
{
  clipdata = text;
  atom_utf8 = gdk_atom_intern("UTF8_STRING", FALSE);
  gtk_selection_owner_set(window, GDK_SELECTION_CLIPBOARD, GDK_CURRENT_TIME);
  g_signal_connect(G_OBJECT(window), "selection-get",
                   G_CALLBACK(signal_selection_out), NULL);
  gtk_selection_add_targets(window, GDK_SELECTION_CLIPBOARD, out_targets,
                            OUT_TARGET_COUNT);
  return 0;
}

/* The window's selection-notify handler while the hand-over waits:
** the manager's answer to SAVE_TARGETS, whatever it says, ends the wait. */
static gboolean StoreAnswered(GtkWidget *widget, GdkEventSelection *ev, gpointer data)
{
  (void)widget;
  (void)data;
  if (ev->selection == atom_manager && store_loop != NULL)
    g_main_loop_quit(store_loop);
  return FALSE;
}

/* The hand-over's time limit: the wait ends unanswered. */
static gboolean StoreExpired(gpointer data)
{
  (void)data;
  store_timer = 0;
  if (store_loop != NULL)
    g_main_loop_quit(store_loop);
  return FALSE;
}

/*
** Is there markup to hand on?  Keep is on, the window still owns the
** clipboard, the markup can be answered in the locale (a request it
** cannot answer would end the program with a message) and a clipboard
** manager owns CLIPBOARD_MANAGER.
*/
static int StoreWanted(void)
{
  size_t n;

  if (!ClipKeep() || clipdata == NULL || window == NULL || window->window == NULL)
    return 0;
  if (gdk_selection_owner_get(GDK_SELECTION_CLIPBOARD) != window->window)
    return 0;
  n = wcstombs(NULL, clipdata, 0);
  if (n == (size_t)-1 || n == 0)
    return 0;
  return gdk_display_supports_clipboard_persistence(gdk_display_get_default());
}

/*
** With Keep on, hand the markup to the clipboard manager, so that it
** outlives the program: ask the manager to save every offered target
** (SAVE_TARGETS of CLIPBOARD_MANAGER) and answer its requests until it
** replies, for at most STORE_WAIT_MS.  Nothing at all when no manager
** runs; a manager that refuses or stays silent costs no more than the
** wait.
*/
static void ClipHandOver(void)
{
  GdkAtom offered[OUT_TARGET_COUNT];
  gulong notify;

  if (!StoreWanted())
    return;
  atom_manager = gdk_atom_intern("CLIPBOARD_MANAGER", FALSE);
  for (int i = 0; i < OUT_TARGET_COUNT; i++)
    offered[i] = gdk_atom_intern(out_targets[i].target, FALSE);
  store_loop = g_main_loop_new(NULL, FALSE);
  notify = g_signal_connect(G_OBJECT(window), "selection-notify-event",
                            G_CALLBACK(StoreAnswered), NULL);
  store_timer = g_timeout_add(STORE_WAIT_MS, StoreExpired, NULL);
  gdk_display_store_clipboard(gdk_display_get_default(), window->window,
                              GDK_CURRENT_TIME, offered, OUT_TARGET_COUNT);
  g_main_loop_run(store_loop);
  if (store_timer != 0)
    g_source_remove(store_timer);
  store_timer = 0;
  g_signal_handler_disconnect(G_OBJECT(window), notify);
  g_main_loop_unref(store_loop);
  store_loop = NULL;
  TraceStep("handover");
}

/* ---------------------------------------------------------------------
** Start-up.
*/

/* The label and the progress bar, packed into vbox. */
static void ProgressPack(GtkWidget *vbox)
{
  GtkWidget *label, *align;
  GtkObject *adj;

  label = gtk_label_new("データを変換中です。しばらくお待ちください。");
  gtk_misc_set_alignment(GTK_MISC(label), 0, 0);
  gtk_box_pack_start(GTK_BOX(vbox), label, FALSE, FALSE, 0);

  align = gtk_alignment_new(0.5, 0.5, 0, 0);
  gtk_box_pack_start(GTK_BOX(vbox), align, FALSE, FALSE, 5);
  adj = gtk_adjustment_new(0, 1, 100, 0, 0, 0);
  gdata->pbar = gtk_progress_bar_new_with_adjustment(GTK_ADJUSTMENT(adj));
  gtk_container_add(GTK_CONTAINER(align), gdata->pbar);
}

/* The cancel button, packed into vbox; returns it. */
static GtkWidget *CancelPack(GtkWidget *vbox)
{
  GtkWidget *table = gtk_table_new(1, 4, FALSE);
  GtkWidget *button = gtk_button_new_with_label("キャンセル");

  gtk_box_pack_start(GTK_BOX(vbox), table, FALSE, TRUE, 0);
  gtk_table_attach(GTK_TABLE(table), button, 0, 1, 0, 1,
                   GTK_SHRINK, GTK_SHRINK, 5, 5);
  GTK_WIDGET_SET_FLAGS(button, GTK_CAN_DEFAULT);
  gtk_widget_grab_default(button);
  return button;
}

/* The handlers of the cancel button and the window. */
static void SignalsConnect(GtkWidget *button)
{
  g_signal_connect_swapped(G_OBJECT(button), "clicked",
                           G_CALLBACK(button_push_message), window);
  g_signal_connect(G_OBJECT(window), "delete_event",
                   G_CALLBACK(cancel_message), gdata);
  g_signal_connect(G_OBJECT(window), "destroy",
                   G_CALLBACK(destroy_progress), gdata);
  g_signal_connect(G_OBJECT(window), "realize",
                   G_CALLBACK(signal_realize), NULL);
}

/* Build the progress window, connect its handlers and show it. */
static void WindowBuild(void)
{
  GtkWidget *vbox, *button;

  gtk_window_set_default_size(GTK_WINDOW(window), 230, 150);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_title(GTK_WINDOW(window), ProgTitle);
  gtk_window_set_policy(GTK_WINDOW(window), FALSE, FALSE, TRUE);

  vbox = gtk_vbox_new(FALSE, 3);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 10);
  gtk_container_add(GTK_CONTAINER(window), vbox);
  ProgressPack(vbox);
  button = CancelPack(vbox);
  SignalsConnect(button);
  gtk_widget_show_all(window);
}

/*
** The program's folder from argv[0] and the settings file beside it:
** MSG_NOAPPPATH when the folder cannot be had or the path would not fit,
** MSG_NOINI (start-up goes on) when the folder holds no settings file.
** Returns RC_OK, or RC_REPORTED when start-up must end.
*/
static int SettingsRead(int argc, char **argv)
{
  if (argc < 1 || AppPathSet(argv[0]) != 0) {
    MessageDisp(MSG_NOAPPPATH);
    return RC_REPORTED;
  }
  if (FileSizeGet(AppPath, IniName) == 0) {
    MessageDisp(MSG_NOINI);
    Window_Refresh();
  }
  if (wcslen(AppPath) + 1 + wcslen(IniName) >= PATH_CAP) {
    MessageDisp(MSG_NOAPPPATH);
    return RC_REPORTED;
  }
  swprintf(Inifile, PATH_CAP, L"%ls/%ls", AppPath, IniName);
  if (ProfileGet(Inifile, ConverterParamGet) != PROF_OK)
    return RC_REPORTED;
  return RC_OK;
}

/*
** The converters' start-up: the program's directory, the settings, the
** locale, the Office search, the window and the main loop.  The toolkit
** is made ready first, so that messages raised before the window exists
** can be shown.  Always returns 0.
*/
static int StartUp(int argc, char **argv)
{
  TraceStep("main");
  close_button = 0;
  text_flag = TEXT_NONE;
  wsetlocale(LC_CTYPE, L"");
  if (!gtk_init_check(&argc, &argv))
    return 0;   /* no display: nothing can be shown */
  TraceStep("gtk");
  if (SettingsRead(argc, argv) != RC_OK)
    return 0;
  if (Locale[0] != L'\0')
    wsetlocale(LC_CTYPE, Locale);
  gtk_set_locale();
  gtk_init(&argc, &argv);
  Break_flag = BREAK_RUN;
  Allline_flag = 0;
  SofficePath[0] = L'\0';
  SofficeRdbPath[0] = L'\0';
  gdata = (CallbackData *)g_malloc(sizeof(CallbackData));
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gdata->window = window;
  gdata->pbar = NULL;
  Verno = Soffice_Path_get();
  TraceStep("settings");
  WindowBuild();
  gtk_main();
  return 0;
}

SAL_IMPLEMENT_MAIN_WITH_ARGS(argc, argv)
{
  return StartUp(argc, argv);
}
