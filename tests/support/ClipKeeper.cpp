/*
** Test helper: a clipboard manager.  Owns CLIPBOARD_MANAGER and answers
** a SAVE_TARGETS request the way the freedesktop protocol says, or wrongly.
**   tv-clipkeeper keep     saves the targets asked for (the property's
**                          atom list, else every target of TARGETS),
**                          takes over CLIPBOARD, then replies success
**   tv-clipkeeper refuse   replies failure (property None) at once
**   tv-clipkeeper mute     never replies
** Prints "managing" once it owns CLIPBOARD_MANAGER; serves until killed.
*/
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

enum { MODE_KEEP, MODE_REFUSE, MODE_MUTE };   /* the answer to SAVE_TARGETS */
enum { FETCH_WAIT_MS = 2000 };                /* longest wait for one target */

typedef struct {
  Atom target;        /* the target asked for */
  Atom type;          /* the type it came as */
  int format;         /* 8, 16 or 32 */
  std::string bytes;  /* its data as received */
} SAVED;

static Display *Dpy;              /* the display */
static Window Win;                /* the manager's window */
static int Mode = MODE_KEEP;      /* MODE_* */
static std::vector<SAVED> Saved;  /* what was taken over */
static Atom AManager, ASave, ATargets, AMultiple, ATimestamp, AClipboard,
            ANull, AIncr, AProp;  /* the atoms the protocol uses */

/* Tell the requestor of rq that its answer is in property (None: refused). */
static void Notify(const XSelectionRequestEvent *rq, Atom property)
{
  XEvent ev;

  memset(&ev, 0, sizeof ev);
  ev.xselection.type = SelectionNotify;
  ev.xselection.requestor = rq->requestor;
  ev.xselection.selection = rq->selection;
  ev.xselection.target = rq->target;
  ev.xselection.property = property;
  ev.xselection.time = rq->time;
  XSendEvent(Dpy, rq->requestor, False, NoEventMask, &ev);
  XFlush(Dpy);
}

/* The property to answer rq in: its own, or the target for an old client. */
static Atom AnswerProperty(const XSelectionRequestEvent *rq)
{
  return rq->property != None ? rq->property : rq->target;
}

/* Answer rq with a list of atoms. */
static void AnswerAtoms(const XSelectionRequestEvent *rq, const std::vector<Atom> &atoms)
{
  XChangeProperty(Dpy, rq->requestor, AnswerProperty(rq), XA_ATOM, 32, PropModeReplace,
                  (const unsigned char *)atoms.data(), (int)atoms.size());
  Notify(rq, AnswerProperty(rq));
}

/* A CLIPBOARD request, once taken over: TARGETS or a saved target. */
static void ServeClipboard(const XSelectionRequestEvent *rq)
{
  std::vector<Atom> list = { ATargets };

  for (const SAVED &s : Saved)
    list.push_back(s.target);
  if (rq->target == ATargets) {
    AnswerAtoms(rq, list);
    return;
  }
  for (const SAVED &s : Saved)
    if (s.target == rq->target) {
      int unit = s.format == 32 ? sizeof(long) : s.format / 8;
      XChangeProperty(Dpy, rq->requestor, AnswerProperty(rq), s.type, s.format,
                      PropModeReplace, (const unsigned char *)s.bytes.data(),
                      (int)(s.bytes.size() / unit));
      Notify(rq, AnswerProperty(rq));
      return;
    }
  Notify(rq, None);
}

/* Wait for the SelectionNotify of our own conversion; 0 on time-out. */
static int NotifyWait(XEvent *ev)
{
  struct pollfd p = { ConnectionNumber(Dpy), POLLIN, 0 };

  for (int waited = 0; waited < FETCH_WAIT_MS; waited += 10) {
    if (XPending(Dpy) && XCheckTypedWindowEvent(Dpy, Win, SelectionNotify, ev))
      return 1;   /* other events stay queued for the main loop */
    poll(&p, 1, 10);
  }
  return 0;
}

/* Read and delete property prop of window w into s; 0 when there is none. */
static int PropertyRead(Window w, Atom prop, int del, SAVED *s)
{
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char *data = NULL;

  if (XGetWindowProperty(Dpy, w, prop, 0, 0x1000000, del, AnyPropertyType, &type,
                         &format, &n, &after, &data) != Success || type == None)
    return 0;
  s->type = type;
  s->format = format;
  s->bytes.assign((const char *)data, n * (format == 32 ? sizeof(long) : format / 8));
  XFree(data);
  return 1;
}

/* Convert CLIPBOARD to target into s.  Returns 0 when nothing usable came
** (refused, timed out, or an incremental transfer, which is not read). */
static int Fetch(Atom target, SAVED *s)
{
  XEvent ev;

  XConvertSelection(Dpy, AClipboard, target, AProp, Win, CurrentTime);
  XFlush(Dpy);
  if (!NotifyWait(&ev) || ev.xselection.property == None)
    return 0;
  s->target = target;
  return PropertyRead(Win, AProp, True, s) && s->type != AIncr;
}

/* The targets to save: the atom list in the request's property, or else
** every target the owner names, less the protocol's own. */
static std::vector<Atom> Wanted(const XSelectionRequestEvent *rq)
{
  SAVED list;
  std::vector<Atom> out;

  if (!(rq->property != None && PropertyRead(rq->requestor, rq->property, False, &list)
        && list.type == XA_ATOM) && !Fetch(ATargets, &list))
    return out;
  const long *a = (const long *)list.bytes.data();
  for (size_t i = 0; i < list.bytes.size() / sizeof(long); i++) {
    Atom t = (Atom)a[i];
    if (t != ATargets && t != AMultiple && t != ATimestamp && t != ASave)
      out.push_back(t);
  }
  return out;
}

/* SAVE_TARGETS: save, take CLIPBOARD over, then reply with success. */
static void SaveTargets(const XSelectionRequestEvent *rq)
{
  std::vector<SAVED> got;

  for (Atom t : Wanted(rq)) {
    SAVED s;
    if (Fetch(t, &s))
      got.push_back(s);
  }
  Saved = got;
  XSetSelectionOwner(Dpy, AClipboard, Win, CurrentTime);
  if (rq->property != None)
    XChangeProperty(Dpy, rq->requestor, rq->property, ANull, 32, PropModeReplace,
                    NULL, 0);
  Notify(rq, AnswerProperty(rq));
  fprintf(stderr, "saved %zu\n", Saved.size());
}

/* A CLIPBOARD_MANAGER request: TARGETS, or SAVE_TARGETS as the mode says. */
static void ServeManager(const XSelectionRequestEvent *rq)
{
  if (rq->target == ATargets)
    AnswerAtoms(rq, { ATargets, ASave });
  else if (rq->target != ASave)
    Notify(rq, None);
  else if (Mode == MODE_KEEP)
    SaveTargets(rq);
  else if (Mode == MODE_REFUSE)
    Notify(rq, None);
  /* MODE_MUTE: never a reply */
}

/* The atoms, the window, and CLIPBOARD_MANAGER owned.  Returns 0 on failure. */
static int Start(void)
{
  Dpy = XOpenDisplay(NULL);
  if (Dpy == NULL)
    return 0;
  AManager = XInternAtom(Dpy, "CLIPBOARD_MANAGER", False);
  ASave = XInternAtom(Dpy, "SAVE_TARGETS", False);
  ATargets = XInternAtom(Dpy, "TARGETS", False);
  AMultiple = XInternAtom(Dpy, "MULTIPLE", False);
  ATimestamp = XInternAtom(Dpy, "TIMESTAMP", False);
  AClipboard = XInternAtom(Dpy, "CLIPBOARD", False);
  ANull = XInternAtom(Dpy, "NULL", False);
  AIncr = XInternAtom(Dpy, "INCR", False);
  AProp = XInternAtom(Dpy, "TV_CLIPKEEPER", False);
  Win = XCreateSimpleWindow(Dpy, DefaultRootWindow(Dpy), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(Dpy, AManager, Win, CurrentTime);
  return XGetSelectionOwner(Dpy, AManager) == Win;
}

int main(int argc, char **argv)
{
  static const struct { const char *name; int mode; } modes[] = {
    /* argument  mode */
    { "keep",    MODE_KEEP },
    { "refuse",  MODE_REFUSE },
    { "mute",    MODE_MUTE },
  };
  XEvent ev;

  Mode = -1;
  for (const auto &m : modes)
    if (argc == 2 && strcmp(argv[1], m.name) == 0)
      Mode = m.mode;
  if (Mode < 0 || !Start())
    return 2;
  printf("managing\n");
  fflush(stdout);
  for (;;) {
    XNextEvent(Dpy, &ev);
    if (ev.type != SelectionRequest)
      continue;
    if (ev.xselectionrequest.selection == AManager)
      ServeManager(&ev.xselectionrequest);
    else if (ev.xselectionrequest.selection == AClipboard)
      ServeClipboard(&ev.xselectionrequest);
  }
}
