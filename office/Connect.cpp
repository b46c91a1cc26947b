/*
** The way to the LibreOffice server: the TCP port or the user's own UNO
** pipe, the server started when none answers, the remote service manager.
*/
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <sys/stat.h>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/ustring.hxx>
#include <rtl/ustrbuf.hxx>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

#include "Office.h"
#include "CalcSDK.h"
#include "FileIo.h"
#include "MsgDisp.h"
#include "Result.h"
#include "VersionGet.h"

using rtl::OUStringBuffer;

static const char ConnectUrl[] =
  "uno:socket,host=localhost,port=2083;urp;StarOffice.ServiceManager";

/* The pieces of the other way to the server, the user's own UNO pipe:
** "pipe,name=tabvue_<uid>;urp;StarOffice.ServiceManager", given to the
** resolver after "uno:" and to the server after AcceptHead, quoted.
** The server makes it a socket only its user can connect to. */
static const wchar_t PipeHead[] = L"pipe,name=tabvue_";
static const wchar_t UnoTail[] = L";urp;StarOffice.ServiceManager";
static const wchar_t AcceptHead[] =
  L"soffice.bin --headless --nofirststartwizard --accept=";

/* Where the UNO runtime puts a pipe's socket: the first writable of
** these folders, as "<folder>/OSL_PIPE_<uid>_<name>". */
static const char *const PipeFolders[] = { "/tmp", "/var/tmp" };
enum { PIPE_FOLDERS = 2 };
static_assert(sizeof PipeFolders / sizeof PipeFolders[0] == PIPE_FOLDERS,
              "PipeFolders and PIPE_FOLDERS out of step");

enum { ACCEPT_CAP = 100, SOCKET_PATH_CAP = 128 };   /* room of the pipe's texts */

/* The way to the server one conversion uses. */
typedef struct {
  int pipe;                      /* 1: the user's own pipe, 0: the TCP port */
  OUString url;                  /* the resolver's connection string */
  CHAR_LEN tail;                 /* the pipe's server command tail */
  char socket[SOCKET_PATH_CAP];  /* the pipe's socket; empty: unknown */
} SERVER_WAY;

/* How often the server is asked, and the pause between two attempts:
** 19 pauses of a second, or with no_wait on 190 of a tenth of a second
** -- the same overall limit. */
static const struct { int tries; useconds_t pause_us; } ConnectPace[] = {
  /* tries  pause, microseconds */
  { 20,     1000000 },   /* documented pace */
  { 191,    100000 },    /* no_wait */
};
static_assert(sizeof ConnectPace / sizeof ConnectPace[0] == 2,
              "one pace without and one with no_wait");

/*
** The accept text of the user's own pipe into s, a fresh buffer the
** caller frees.  Returns RC_OK; RC_OFFICE when the user id cannot be
** read (the TCP port is then used: never a pipe name shared by users);
** RC_NOMEM (shown) when memory is short.
*/
static int PipeAccept(CHAR_LEN *s)
{
  uid_t uid = getuid();
  CHAR_APP a;
  int r;

  if (uid == (uid_t)-1)
    return RC_OFFICE;
  if ((r = CharLenNewAlloc(s, ACCEPT_CAP)) != RC_OK)
    return r;
  CharAppOpen(&a, s);
  CharAppCat(&a, PipeHead);
  CharAppInt(&a, (long long)uid);
  return CharAppCat(&a, UnoTail);
}

/* The path of the pipe's socket into w->socket; empty when no folder
** the runtime would use is writable. */
static void PipeSocket(SERVER_WAY *w)
{
  unsigned long uid = (unsigned long)getuid();

  w->socket[0] = '\0';
  for (int i = 0; i < PIPE_FOLDERS; i++)
    if (access(PipeFolders[i], W_OK) == 0) {
      snprintf(w->socket, sizeof w->socket, "%s/OSL_PIPE_%lu_tabvue_%lu",
               PipeFolders[i], uid, uid);
      return;
    }
}

/*
** The pipe's way from its accept text: "uno:" + accept for the
** resolver, AcceptHead + accept quoted for the shell as the server
** command tail, and the socket's path.  Returns RC_OK, RC_OFFICE when
** the command would not fit (the TCP port is kept) or RC_NOMEM (shown).
*/
static int PipeWay(SERVER_WAY *w, const wchar_t *accept)
{
  wchar_t quoted[ACCEPT_CAP + 8];
  OUStringBuffer url("uno:");
  CHAR_APP a;
  int r;

  if (ShellQuote(quoted, ACCEPT_CAP + 8, accept, 1) < 0)
    return RC_OFFICE;
  if ((r = CharLenNewAlloc(&w->tail, COMMAND_CAP)) != RC_OK)
    return r;
  CharAppOpen(&a, &w->tail);
  CharAppCat(&a, AcceptHead);
  if ((r = CharAppCat(&a, quoted)) != RC_OK)
    return r;
  for (const wchar_t *p = accept; *p; p++)
    url.append((sal_Unicode)*p);
  w->url = url.makeStringAndClear();
  w->pipe = 1;
  PipeSocket(w);
  return RC_OK;
}

/* Release what WayChoose gave w: the pipe's command tail. */
static void WayFree(SERVER_WAY *w)
{
  if (w->tail.size > 0)
    CharLenFree(&w->tail);
  w->tail.size = 0;
  w->tail.str = NULL;
}

/*
** The way to the server the settings choose: the TCP port (ServerTail),
** or with Connect "pipe" the user's own pipe.  Returns RC_OK, or
** RC_NOMEM (shown); any other failure on the pipe's way keeps the TCP
** port.  w->tail owns a buffer only for the pipe: WayFree releases it.
*/
static int WayChoose(SERVER_WAY *w)
{
  CHAR_LEN accept = {0, NULL};
  int r;

  w->pipe = 0;
  w->url = OUString::createFromAscii(ConnectUrl);
  w->tail.size = 0;
  w->tail.str = NULL;
  w->socket[0] = '\0';
  if (!PipeConnect())
    return RC_OK;
  r = PipeAccept(&accept);
  if (r == RC_OK)
    r = PipeWay(w, accept.str);
  if (accept.size > 0)
    CharLenFree(&accept);
  if (r == RC_OFFICE) {           /* keep the TCP port */
    WayFree(w);
    w->pipe = 0;
    w->url = OUString::createFromAscii(ConnectUrl);
  }
  return r == RC_NOMEM ? RC_NOMEM : RC_OK;
}

/* The server command tail of the way. */
static const wchar_t *WayTail(const SERVER_WAY *w)
{
  return w->pipe ? w->tail.str : ServerTail;
}

/*
** May the resolver be asked on this way now?  Over the pipe only when
** its socket is there, a socket and the user's own: a socket another
** user placed under the name before the server made it is never
** connected to.  The TCP port always.
*/
static int WayOwned(const SERVER_WAY *w)
{
  struct stat st;

  if (!w->pipe)
    return 1;
  if (w->socket[0] == '\0' || lstat(w->socket, &st) != 0)
    return 0;
  return S_ISSOCK(st.st_mode) && st.st_uid == getuid();
}

/* One attempt to resolve the remote service manager on the way.
** Returns 1 with ClManager set, else 0. */
static int ResolveOnce(const Reference<css::bridge::XUnoUrlResolver> &resolver,
                       const SERVER_WAY *w)
{
  if (!WayOwned(w))
    return 0;
  try {
    ClManager = resolver->resolve(w->url);
  } catch (css::uno::Exception &) {
    return 0;                      /* refused or not yet listening */
  }
  return ClManager.is() ? 1 : 0;
}

/*
** Ask the server on the way, starting it once after the first failed
** attempt and pausing after each failure but the last (a second, or
** with no_wait on a tenth of a second, as often again).  Returns RC_OK
** (ClManager set) or RC_REPORTED after MSG_NOSERVER.
*/
static int ServerAsk(const Reference<css::bridge::XUnoUrlResolver> &resolver,
                     const SERVER_WAY *w)
{
  int tries = ConnectPace[NoWait()].tries;

  for (int i = 0; i < tries; i++) {
    if (ResolveOnce(resolver, w)) {
      TraceStep("connect");
      return RC_OK;
    }
    if (i == 0)
      ServerRun(WayTail(w));
    if (i == tries - 1)
      break;
    usleep(ConnectPace[NoWait()].pause_us);
  }
  MessageDisp(MSG_NOSERVER);
  return RC_REPORTED;
}

/*
** Bootstrap the local UNO context and resolve the remote service
** manager on the way the settings choose (TCP port 2083, or the user's
** own pipe).  Returns RC_OK (ClManager set), RC_OFFICE (no resolver),
** RC_NOMEM (shown) or RC_REPORTED after MSG_NOSERVER when no attempt
** succeeded.
*/
int OfficeConnect(void)
{
  /* A write on a connection the office closed (it crashed, was killed,
  ** was quit) must fail as a UNO call and end the conversion with its
  ** message, not end the process with SIGPIPE. */
  signal(SIGPIPE, SIG_IGN);
  Reference<css::uno::XComponentContext> local =
    cppu::defaultBootstrap_InitialComponentContext();
  Reference<css::lang::XMultiComponentFactory> smgr = local->getServiceManager();
  Reference<css::bridge::XUnoUrlResolver> resolver(
    smgr->createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local),
    UNO_QUERY);
  SERVER_WAY w;
  int r;

  TraceStep("bootstrap");
  if ((r = WayChoose(&w)) == RC_OK)
    r = resolver.is() ? ServerAsk(resolver, &w) : RC_OFFICE;
  WayFree(&w);
  return r;
}
