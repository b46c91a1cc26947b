/*
** Growable wide-character string.  The record holds no length: the
** text is zero-terminated and measured with wcslen.
*/
#include <stdlib.h>
#include <string.h>
#include <limits.h>

#include "ExString.h"
#include "MsgDisp.h"
#include "Result.h"

/* Allocate n + 1 wide characters, or null when the count cannot be had. */
static wchar_t *WideAlloc(long long n)
{
  if (n < 0 || (unsigned long long)(n + 1) > SIZE_MAX / sizeof(wchar_t))
    return NULL;
  return (wchar_t *)malloc((size_t)(n + 1) * sizeof(wchar_t));
}

/*
** Give s a fresh empty buffer of capacity len (100 when len <= 0).
** A buffer s held before is not freed.  Returns RC_OK, or RC_NOMEM
** after MSG_NOMEM with s owning no buffer.
*/
int CharLenNewAlloc(CHAR_LEN *s, int len)
{
  s->size = len > 0 ? len : CHARLEN_MIN;
  s->str = WideAlloc(s->size);
  if (s->str == NULL) {
    s->size = 0;
    MessageDisp(MSG_NOMEM);
    return RC_NOMEM;
  }
  s->str[0] = L'\0';
  return RC_OK;
}

/*
** Enlarge the capacity of s by add characters, keeping its text.
** add <= 0 changes nothing.  Returns RC_OK, or RC_NOMEM without a
** message when the memory cannot be had; s is then unchanged.
*/
int CharLenAddAlloc(CHAR_LEN *s, int add)
{
  long long want = (long long)s->size + add;
  wchar_t *p;

  if (s->size >= want)
    return RC_OK;
  if (want > INT32_MAX)
    return RC_NOMEM;
  p = WideAlloc(want);
  if (p == NULL)
    return RC_NOMEM;
  if (s->size > 0 && s->str != NULL)
    wcscpy(p, s->str);
  else
    p[0] = L'\0';
  if (s->size > 0 && s->str != NULL)
    free(s->str);
  s->size = (int32_t)want;
  s->str = p;
  return RC_OK;
}

/*
** Append text to s, growing s by the appended length plus 500 when the
** result does not fit.  Returns RC_OK, or RC_NOMEM after MSG_MEMOP with
** the old text intact.
*/
int CharLenCat(CHAR_LEN *s, const wchar_t *text)
{
  size_t have = (s->size > 0) ? wcslen(s->str) : 0;
  size_t add = wcslen(text);

  if ((long long)s->size < (long long)(have + add)) {
    if (add > (size_t)INT_MAX - CHARLEN_STEP
        || CharLenAddAlloc(s, (int)add + CHARLEN_STEP) != RC_OK) {
      MessageDisp(MSG_MEMOP);
      return RC_NOMEM;
    }
  }
  if (add > 0)
    wmemcpy(s->str + have, text, add + 1);
  return RC_OK;
}

/* Release the buffer of s; a second call frees nothing.  Returns 0. */
int CharLenFree(CHAR_LEN *s)
{
  if (s->size != 0 && s->str != NULL)
    free(s->str);
  s->size = 0;
  return RC_OK;
}

void CharAppOpen(CHAR_APP *a, CHAR_LEN *s)
{
  a->s = s;
  a->len = (s->size > 0 && s->str != NULL) ? wcslen(s->str) : 0;
  a->rc = RC_OK;
}

/*
** Make room for add more characters: half the capacity again when that
** is more than the appended length plus 500, else (or when half cannot
** be had) just that.  Returns RC_OK, or RC_NOMEM after MSG_MEMOP.
*/
static int CharAppRoom(CHAR_APP *a, size_t add)
{
  CHAR_LEN *s = a->s;
  int step;

  if (a->rc != RC_OK)
    return a->rc;
  if (s->size > 0 && a->len + add <= (size_t)s->size)
    return RC_OK;
  if (add <= (size_t)INT_MAX - CHARLEN_STEP) {
    step = (int)add + CHARLEN_STEP;
    if (s->size / 2 > step && CharLenAddAlloc(s, s->size / 2) == RC_OK)
      return RC_OK;
    if (CharLenAddAlloc(s, step) == RC_OK)
      return RC_OK;
  }
  MessageDisp(MSG_MEMOP);
  a->rc = RC_NOMEM;
  return a->rc;
}

int CharAppPut(CHAR_APP *a, const wchar_t *text, size_t n)
{
  if (CharAppRoom(a, n) != RC_OK)
    return a->rc;
  wmemcpy(a->s->str + a->len, text, n);
  a->len += n;
  a->s->str[a->len] = L'\0';
  return RC_OK;
}

int CharAppCat(CHAR_APP *a, const wchar_t *text)
{
  return CharAppPut(a, text, wcslen(text));
}

int CharAppInt(CHAR_APP *a, long long v)
{
  wchar_t buf[24];
  int i = (int)(sizeof buf / sizeof buf[0]);
  unsigned long long u = v < 0 ? 0ULL - (unsigned long long)v
                               : (unsigned long long)v;

  do {
    buf[--i] = (wchar_t)(L'0' + u % 10);
    u /= 10;
  } while (u > 0);
  if (v < 0)
    buf[--i] = L'-';
  return CharAppPut(a, buf + i, sizeof buf / sizeof buf[0] - i);
}
