/*
** Wide-character wrappers of the system calls, shell quoting, and the
** settings reader (from a file or from bytes in memory) with
** ProfileGet, which fills the settings globals of every program.
*/
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <stdint.h>
#include <locale.h>
#include <dirent.h>
#include <wchar.h>

#include "FileIo.h"
#include "VersionGet.h"
#include "MsgDisp.h"
#include "Result.h"

wchar_t AppPath[PATH_CAP];      /* the program's directory */
wchar_t Inifile[PATH_CAP];      /* full path of the settings file */
wchar_t Locale[LOCALE_CAP];     /* LC_CTYPE locale to set, or empty */
wchar_t Evasion[EVASION_CAP] = L"OFF"; /* "ON": scratch document visible */
int TimeLog = 1;                /* 1: report the elapsed time */

/* ------------------------------------------------------------------ */
/* Wrappers                                                            */
/* ------------------------------------------------------------------ */

/*
** The narrow form of w in the LC_CTYPE locale, in a buffer the caller
** frees.  Null when w cannot be represented or memory is not had.
*/
static char *Narrow(const wchar_t *w)
{
  size_t n = wcstombs(NULL, w, 0);
  char *s;

  if (n == (size_t)-1)
    return NULL;
  s = (char *)malloc(n + 1);
  if (s == NULL)
    return NULL;
  wcstombs(s, w, n + 1);
  s[n] = '\0';
  return s;
}

wchar_t *WideDup(const char *s)
{
  size_t n = mbstowcs(NULL, s, 0);
  wchar_t *w;

  if (n == (size_t)-1)
    return NULL;
  w = (wchar_t *)malloc((n + 1) * sizeof(wchar_t));
  if (w == NULL)
    return NULL;
  mbstowcs(w, s, n + 1);
  w[n] = L'\0';
  return w;
}

FILE *wfopen(const wchar_t *path, const wchar_t *mode)
{
  FILE *fp = NULL;
  char *p = Narrow(path);
  char *m = p ? Narrow(mode) : NULL;

  if (m != NULL)
    fp = fopen(p, m);
  free(m);
  free(p);
  return fp;
}

DIR *wopendir(const wchar_t *path)
{
  DIR *d = NULL;
  char *p = Narrow(path);

  if (p != NULL)
    d = opendir(p);
  free(p);
  return d;
}

int wsetenv(const wchar_t *name, const wchar_t *value, int overwrite)
{
  int rc = IO_FAIL;
  char *n = Narrow(name);
  char *v = n ? Narrow(value) : NULL;

  if (v != NULL)
    rc = setenv(n, v, overwrite);
  free(v);
  free(n);
  return rc;
}

int wsystem(const wchar_t *command)
{
  int rc = IO_FAIL;
  char *c = Narrow(command);

  if (c != NULL)
    rc = system(c);
  free(c);
  return rc;
}

char *wsetlocale(int category, const wchar_t *name)
{
  char *r = NULL;
  char *n = Narrow(name);

  if (n != NULL)
    r = setlocale(category, n);
  free(n);
  return r;
}

/*
** Size query (flag 0): the byte length of the variable's value, 0 when
** unset or empty.  Fill call (flag > 0): convert at most flag characters
** of the value into out, which holds flag + 1, terminate it and return
** the count converted (0 and an empty out when unset or empty).  IO_FAIL when
** the name or the value cannot be converted, or memory is not had.
*/
int wgetenv(const wchar_t *name, int flag, wchar_t *out)
{
  char *n = Narrow(name);
  const char *v;
  size_t len, got;

  if (n == NULL)
    return IO_FAIL;
  v = getenv(n);
  free(n);
  len = v ? strlen(v) : 0;
  if (flag == 0)
    return len > (size_t)INT32_MAX ? IO_FAIL : (int)len;
  if (flag < 0 || out == NULL)
    return IO_FAIL;
  if (len == 0) {
    out[0] = L'\0';
    return 0;
  }
  got = mbstowcs(out, v, (size_t)flag);
  if (got == (size_t)-1)
    return IO_FAIL;
  out[flag] = L'\0';    /* mbstowcs leaves a result of exactly flag open */
  return (int)got;
}

/*
** 1 when directory holds an entry named exactly name, 0 when it holds
** none; IO_FAIL when the directory cannot be opened, an entry name cannot be
** converted (even if the wanted one would come later) or memory fails.
*/
int FileSizeGet(const wchar_t *directory, const wchar_t *name)
{
  DIR *d = wopendir(directory);
  struct dirent *e;
  int rc = 0;

  if (d == NULL)
    return IO_FAIL;
  while ((e = readdir(d)) != NULL) {
    wchar_t *w = WideDup(e->d_name);
    if (w == NULL) {
      rc = IO_FAIL;
      break;
    }
    rc = wcscmp(w, name) == 0;
    free(w);
    if (rc)
      break;
  }
  closedir(d);
  return rc;
}

/* Characters a shell word may hold without any quoting. */
static int ShellPlain(wchar_t c)
{
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
         (c >= L'0' && c <= L'9') || (c != 0 && wcschr(L"/._-+", c) != NULL);
}

int ShellQuote(wchar_t *out, int capacity, const wchar_t *text, int always)
{
  static const wchar_t quote_esc[] = L"'\\''";   /* close, \', reopen */
  size_t need = 0, k = 0;
  int plain = !always;

  for (const wchar_t *p = text; *p; p++) {
    need += *p == L'\'' ? wcslen(quote_esc) : 1;
    if (!ShellPlain(*p))
      plain = 0;
  }
  if (!plain)
    need += 2;
  if (capacity < 1 || need >= (size_t)capacity) {
    if (capacity >= 1)
      out[0] = L'\0';
    return IO_FAIL;
  }
  if (!plain)
    out[k++] = L'\'';
  for (const wchar_t *p = text; *p; p++) {
    if (*p == L'\'') {
      wcscpy(out + k, quote_esc);
      k += wcslen(quote_esc);
    } else {
      out[k++] = *p;
    }
  }
  if (!plain)
    out[k++] = L'\'';
  out[k] = L'\0';
  return (int)k;
}

/* ------------------------------------------------------------------ */
/* Settings reader                                                     */
/* ------------------------------------------------------------------ */

static int Openflag = 0;        /* 1 while a settings text is held */
static wchar_t *buf = NULL;     /* the held text, wide */

/*
** A lookup compares its key at the positions where the scan of the text
** is inside the section and outside a comment; which positions those
** are depends on the section alone.  They are found once per held text
** and section, as stretches, and every key of that section is then
** sought only there.
*/
typedef struct {
  size_t from, to;     /* the key is compared at every position in [from, to) */
} STRETCH;

enum { SECTION_KEEP = 64 };   /* stretches of a longer name are not kept */

static STRETCH *stretches = NULL;    /* room for every stretch the text can have */
static size_t stretch_count = 0;     /* stretches found */
static int stretch_held = 0;         /* 1 while they belong to stretch_section */
static wchar_t stretch_section[SECTION_KEEP];

enum { SEC_OUTSIDE, SEC_BRACKETS, SEC_NAME, SEC_IN };    /* section scan */
enum { VAL_BEFORE, VAL_AFTER, VAL_IN };                  /* value scan */

/* Store n characters of src in out, cut to capacity - 1, terminated. */
static void StoreCut(wchar_t *out, int capacity, const wchar_t *src, size_t n)
{
  if (out == NULL || capacity < 1)
    return;
  if (n > (size_t)capacity - 1)
    n = (size_t)capacity - 1;
  wmemcpy(out, src, n);
  out[n] = L'\0';
}

/* Drop the held text and what was found in it. */
static void ProfileRelease(void)
{
  free(buf);
  buf = NULL;
  free(stretches);
  stretches = NULL;
  stretch_held = 0;
  Openflag = 0;
}

/*
** The byte length of the open file fp into *size.  Returns PROF_OK, or
** PROF_NOTEXT for a directory, a stream without length or a length no
** wide buffer could hold.
*/
static int ProfileMeasure(FILE *fp, size_t *size)
{
  long len;

  if (fseek(fp, 0, SEEK_END) != 0 || (len = ftell(fp)) < 0 ||
      (uint64_t)len >= SIZE_MAX / sizeof(wchar_t) - 1 ||
      fseek(fp, 0, SEEK_SET) != 0)
    return PROF_NOTEXT;
  *size = (size_t)len;
  return PROF_OK;
}

/*
** The whole of file in a fresh buffer *bytes of *size bytes, which the
** caller frees (null when nothing was read).  Returns PROF_OK;
** PROF_NOTEXT when it cannot be opened or measured or memory is not
** had; PROF_SHORT after MSG_INI_BAD when fewer bytes arrive than its
** length.
*/
static int ProfileRead(const wchar_t *file, char **bytes, size_t *size)
{
  FILE *fp = file ? wfopen(file, L"rb") : NULL;
  int rc;

  *bytes = NULL;
  if (fp == NULL)
    return PROF_NOTEXT;
  rc = ProfileMeasure(fp, size);
  /* one byte more, so that an empty file has a buffer too */
  if (rc == PROF_OK && (*bytes = (char *)malloc(*size + 1)) == NULL)
    rc = PROF_NOTEXT;
  if (rc == PROF_OK && fread(*bytes, 1, *size, fp) != *size) {
    MessageDisp(MSG_INI_BAD);
    rc = PROF_SHORT;
  }
  fclose(fp);
  return rc;
}

/*
** Decode the zero-terminated narrow text into buf, which has room for
** size + 1 wide characters.  Returns PROF_OK, or PROF_BADTEXT after
** MSG_INI_BAD when it is not valid text in the locale's encoding.
*/
static int ProfileDecode(const char *text, size_t size)
{
  size_t n = mbstowcs(buf, text, size + 1);

  if (n == (size_t)-1) {
    MessageDisp(MSG_INI_BAD);
    return PROF_BADTEXT;
  }
  buf[n] = L'\0';
  return PROF_OK;
}

/* See the header: the file path comes here too, so every settings text
** is decoded by this one step. */
int ProfileTake(const char *bytes, size_t size)
{
  char *text;
  int rc = PROF_NOTEXT;

  if (Openflag)
    ProfileRelease();            /* never keep two texts */
  if (bytes == NULL || size >= SIZE_MAX / sizeof(STRETCH))
    return PROF_NOTEXT;          /* no room could be reckoned for it */
  text = (char *)malloc(size + 1);
  buf = (wchar_t *)malloc((size + 1) * sizeof(wchar_t));
  stretches = (STRETCH *)malloc((size / 2 + 1) * sizeof(STRETCH));
  if (text != NULL && buf != NULL && stretches != NULL) {
    memcpy(text, bytes, size);
    text[size] = '\0';
    rc = ProfileDecode(text, size);
  }
  free(text);
  if (rc != PROF_OK)
    ProfileRelease();
  else
    Openflag = 1;
  return rc;
}

/*
** Load file whole as the held text.  Returns PROF_OK; PROF_NOTEXT when
** it cannot be opened or measured or memory is not had; PROF_SHORT
** after MSG_INI_BAD when fewer bytes arrive than its length;
** PROF_BADTEXT after MSG_INI_BAD when it is not valid text.  Any text
** held before is gone in every case.
*/
static int ProfileLoad(const wchar_t *file)
{
  char *bytes;
  size_t size = 0;
  int rc;

  if (Openflag)
    ProfileRelease();
  rc = ProfileRead(file, &bytes, &size);
  if (rc == PROF_OK)
    rc = ProfileTake(bytes, size);
  free(bytes);
  return rc;
}

/*
** The value after the key that ends just before text[from]: after the
** first "=", past spaces, up to the next CR or LF.  Stores it cut and
** returns PROF_OK; leaves out alone when no line end follows.
*/
static int ValueGet(size_t from, size_t len, wchar_t *out, int capacity)
{
  int state = VAL_BEFORE;
  size_t start = from;

  for (size_t j = from; j < len; j++) {
    wchar_t c = buf[j];
    if (state == VAL_AFTER && c != L' ') {
      state = VAL_IN;
      start = j;
    }
    if (state == VAL_BEFORE && c == L'=')
      state = VAL_AFTER;
    if (state == VAL_IN && (c == L'\r' || c == L'\n')) {
      StoreCut(out, capacity, buf + start, j - start);
      return PROF_OK;
    }
  }
  return PROF_OK;
}

typedef struct {
  const wchar_t *section;   /* the section looked up */
  size_t slen;              /* its length */
  int state;                /* SEC_* */
  int comment;              /* 1 on a line that starts with ";" */
} SCAN;

/* The section state after the character buf[i]. */
static void ScanSection(SCAN *s, size_t i)
{
  wchar_t c = buf[i];

  if (!s->comment && c == L'[')
    s->state = SEC_BRACKETS;
  if (s->state == SEC_BRACKETS) {
    if (c == L']')
      s->state = SEC_OUTSIDE;
    if (wcsncmp(buf + i, s->section, s->slen) == 0)
      s->state = SEC_NAME;
  }
  if (s->state == SEC_NAME && c == L']')
    s->state = SEC_IN;
}

/* After a line end at buf[*i] the comment mark is that of the next line
** (a CR LF pair counts as one line end: *i moves onto its LF). */
static void ScanLineEnd(SCAN *s, size_t *i)
{
  wchar_t c = buf[*i];

  if (c != L'\r' && c != L'\n')
    return;
  s->comment = 0;
  if (c == L'\r' && buf[*i + 1] == L'\n')
    (*i)++;
  if (buf[*i + 1] == L';')
    s->comment = 1;
}

/* Is a key compared where the scan stands? */
static int ScanCompares(const SCAN *s)
{
  return !s->comment && s->state == SEC_IN;
}

/*
** The characters at which the scan can change in its present state; on
** every other one nothing changes, so they are passed over unexamined.
** They are the line ends, "[" outside a comment, "]" inside brackets or
** after the name, and the section's first character inside brackets (an
** empty name is found at the "[" itself, so brackets never outlast it).
*/
static void ScanStops(const SCAN *s, wchar_t *stops)
{
  int n = 0;

  stops[n++] = L'\r';
  stops[n++] = L'\n';
  if (!s->comment)
    stops[n++] = L'[';
  if (s->state == SEC_BRACKETS || s->state == SEC_NAME)
    stops[n++] = L']';
  if (s->state == SEC_BRACKETS)
    stops[n++] = s->section[0];
  stops[n] = L'\0';
}

enum { STOPS_CAP = 6 };   /* ScanStops: at most five characters */

/* Add the positions [from, to) to the stretches, joining a stretch that
** ends at from.  Two stretches have a gap between them, so the room
** made for half the text's positions always suffices. */
static void StretchAdd(size_t from, size_t to)
{
  if (from >= to)
    return;
  if (stretch_count > 0 && stretches[stretch_count - 1].to == from) {
    stretches[stretch_count - 1].to = to;
    return;
  }
  stretches[stretch_count].from = from;
  stretches[stretch_count].to = to;
  stretch_count++;
}

/*
** Scan the held text of len characters for section: the key is
** compared at a character once its section state is taken, before its
** line end is, and at every character passed over while the scan
** compares.  The last character is never examined.
*/
static void StretchesFind(const wchar_t *section, size_t len)
{
  SCAN s = {section, wcslen(section), SEC_OUTSIDE, 0};
  wchar_t stops[STOPS_CAP];

  stretch_count = 0;
  for (size_t i = 0; i + 1 < len; i++) {
    size_t next;
    ScanSection(&s, i);
    if (ScanCompares(&s))
      StretchAdd(i, i + 1);
    ScanLineEnd(&s, &i);
    ScanStops(&s, stops);
    next = i + 1 + wcscspn(buf + i + 1, stops);
    if (ScanCompares(&s))
      StretchAdd(i + 1, next < len - 1 ? next : len - 1);
    i = next - 1;                /* the loop steps onto the next stop */
  }
}

/* Make the stretches those of section, finding them unless they are. */
static void StretchesFor(const wchar_t *section, size_t len)
{
  if (stretch_held && wcscmp(stretch_section, section) == 0)
    return;
  StretchesFind(section, len);
  stretch_held = wcslen(section) < SECTION_KEEP;
  if (stretch_held)
    wcscpy(stretch_section, section);
}

enum { KEY_NONE = -1 };   /* KeyFind: the key starts at no compared position */

/* The first position of the stretch t where key (of klen > 0
** characters) starts, or KEY_NONE. */
static long long KeyFind(const STRETCH *t, const wchar_t *key, size_t klen)
{
  for (size_t p = t->from; p < t->to; p++) {
    const wchar_t *at = wmemchr(buf + p, key[0], t->to - p);
    if (at == NULL)
      return KEY_NONE;
    p = (size_t)(at - buf);
    if (wcsncmp(at, key, klen) == 0)
      return (long long)p;
  }
  return KEY_NONE;
}

/*
** Find key in section of the loaded text and store its value.  The
** section is entered when its name stands anywhere inside brackets and
** left at the next "[" outside a comment; the key matches as a prefix
** anywhere in the section.  The last character is never examined.
** Returns PROF_OK (found), PROF_NOTEXT (nothing loaded) or PROF_NOTFOUND.
*/
static int ProfileLookup(const wchar_t *section, const wchar_t *key,
                         wchar_t *out, int capacity)
{
  size_t len, klen;

  if (!Openflag || buf == NULL)
    return PROF_NOTEXT;
  if (section == NULL || key == NULL || key[0] == L'\0')
    return PROF_NOTFOUND;
  len = wcslen(buf);
  klen = wcslen(key);
  StretchesFor(section, len);
  for (size_t k = 0; k < stretch_count; k++) {
    long long at = KeyFind(&stretches[k], key, klen);
    if (at != KEY_NONE)
      return ValueGet((size_t)at + klen, len, out, capacity);
  }
  return PROF_NOTFOUND;
}

/* See the header; the default is cut to capacity - 1. */
int GetProfileWrapp(int mode, const wchar_t *file, const wchar_t *section,
                    const wchar_t *key, const wchar_t *def, wchar_t *out,
                    int capacity)
{
  int rc;

  if (mode == PROF_RELEASE) {
    ProfileRelease();
    return PROF_OK;
  }
  if (def == NULL)
    def = L"";
  StoreCut(out, capacity, def, wcslen(def));
  if (mode == PROF_LOAD && (rc = ProfileLoad(file)) != PROF_OK)
    return rc;
  return ProfileLookup(section, key, out, capacity);
}

/* ------------------------------------------------------------------ */
/* The common settings                                                 */
/* ------------------------------------------------------------------ */

static wchar_t TimeText[10];    /* Log/Time as read, before TimeLog */

typedef struct {
  const wchar_t *section;
  const wchar_t *key;
  const wchar_t *def;
  wchar_t *target;
  int capacity;
} PROFILE_KEY;

/*  section      key             default  target          capacity */
static const PROFILE_KEY CommonKeys[] = {
  { L"Log",     L"Time",        L"ON",   TimeText,       10          },
  { L"Path",    L"Office_path", L"",     SofficePath,    PATH_CAP    },
  { L"Path",    L"Rdb_path",    L"",     SofficeRdbPath, PATH_CAP    },
  { L"Locale",  L"Locale",      L"",     Locale,         LOCALE_CAP  },
  { L"Evasion", L"Evasion",     L"OFF",  Evasion,        EVASION_CAP },
};
enum { KEY_TIME, KEY_OFFICE, KEY_RDB, KEY_LOCALE, KEY_EVASION, KEY_COUNT };
static_assert(sizeof CommonKeys / sizeof CommonKeys[0] == KEY_COUNT,
              "CommonKeys and its indices out of step");

/* Read CommonKeys[from..to] in lookup mode. */
static void KeysGet(int from, int to)
{
  for (int i = from; i <= to; i++) {
    const PROFILE_KEY *k = &CommonKeys[i];
    GetProfileWrapp(PROF_LOOKUP, NULL, k->section, k->key, k->def,
                    k->target, k->capacity);
  }
}

/*
** Fill the settings from the text the load left held (loaded is its
** result) and release it.  A text that could not be had, missing or
** short, gives the defaults.  PROF_BADTEXT comes when the text is not
** valid (MSG_INI_BAD, shown by the load) or only one of Office_path and
** Rdb_path is set (MSG_INI_PATHS).
*/
static int ProfileFill(int loaded, void (*param)(void))
{
  if (loaded == PROF_BADTEXT) {
    ProfileRelease();
    return PROF_BADTEXT;
  }
  KeysGet(KEY_TIME, KEY_TIME);
  TimeLog = wcscmp(TimeText, L"ON") == 0;
  KeysGet(KEY_OFFICE, KEY_RDB);
  if ((SofficePath[0] == L'\0') != (SofficeRdbPath[0] == L'\0')) {
    MessageDisp(MSG_INI_PATHS);
    ProfileRelease();
    return PROF_BADTEXT;
  }
  if (param != NULL)
    param();
  KeysGet(KEY_LOCALE, KEY_EVASION);
  ProfileRelease();
  return PROF_OK;
}

int ProfileGet(const wchar_t *path, void (*param)(void))
{
  return ProfileFill(ProfileLoad(path), param);
}

int ProfileGetBytes(const char *bytes, size_t size, void (*param)(void))
{
  return ProfileFill(ProfileTake(bytes, size), param);
}

enum { ARGV_MAX = 4096 };   /* argv[0] of this many bytes is refused */

int AppPathSet(const char *arg0)
{
  size_t n;

  if (arg0 == NULL || strlen(arg0) >= ARGV_MAX)
    return IO_FAIL;
  n = mbstowcs(NULL, arg0, 0);
  if (n == (size_t)-1 || n >= PATH_CAP)
    return IO_FAIL;
  mbstowcs(AppPath, arg0, PATH_CAP);
  AppPath[n] = L'\0';
  for (size_t i = n; i-- > 1;)
    if (AppPath[i] == L'/') {
      AppPath[i] = L'\0';
      break;
    }
  return 0;
}
