/*
** MessageDisp of the converters: one message of the table in a modal
** GTK+ dialog over the progress window.  The texts are handed to GTK+
** as the argument of "%s", so no character in them is taken as a format.
*/
#include <stdio.h>
#include <stdlib.h>
#include <gtk/gtk.h>

#include "MsgDisp.h"
#include "GtkMain.h"
#include "CalcCom.h"
#include "Writer.h"

static const GtkMessageType MsgType[] = {     /* indexed by MSGK_* */
  GTK_MESSAGE_INFO, GTK_MESSAGE_QUESTION, GTK_MESSAGE_ERROR
};
static const GtkButtonsType MsgButtons[] = {  /* indexed by MSGB_* */
  GTK_BUTTONS_OK, GTK_BUTTONS_OK_CANCEL
};

/*
** Show message n in a modal dialog over the progress window (or without
** parent before the window exists) and return GTK+'s response: -5 for
** OK, another value for Cancel or a dialog closed by the window manager.
** A number without text shows nothing and returns 0.
*/
int MessageDisp(int n)
{
  const MSG_ENTRY *m = MessageFind(n);
  char timed[512];
  const char *text;
  GtkWidget *dlg;
  int res;

  if (m == NULL)
    return 0;
  if (getenv("TABVUE_TRACE") != NULL) {   /* lets tests tell the dialogs apart */
    fprintf(stderr, "MSG %d\n", n);
    fflush(stderr);
  }
  text = m->text;
  if (n == MSG_DONE_TIME) {
    snprintf(timed, sizeof timed, m->text, Tmin, Tsec);
    text = timed;
  }
  dlg = gtk_message_dialog_new(window ? GTK_WINDOW(window) : NULL,
                               (GtkDialogFlags)(GTK_DIALOG_MODAL
                                                | GTK_DIALOG_DESTROY_WITH_PARENT),
                               MsgType[m->kind], MsgButtons[m->buttons],
                               "%s", text);
  Window_Refresh();
  gtk_window_set_title(GTK_WINDOW(dlg), ProgTitle);
  if (m->buttons == MSGB_OKCANCEL)
    gtk_dialog_set_default_response(GTK_DIALOG(dlg), GTK_RESPONSE_OK);
  res = gtk_dialog_run(GTK_DIALOG(dlg));
  gtk_widget_destroy(dlg);
  return res;
}
