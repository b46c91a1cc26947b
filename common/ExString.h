/*
** Growable wide-character string: a capacity and an owned buffer, grown
** by the appended length plus 500 (CharLenCat) or, through the appender
** that tracks its length, by at least half (CharApp*).
*/
#ifndef TV_EXSTRING_H
#define TV_EXSTRING_H

#include <stdint.h>
#include <wchar.h>

typedef struct {
  int32_t size;   /* capacity without terminator; 0 no buffer, -1 never got one */
  wchar_t *str;   /* size + 1 wide characters, zero-terminated */
} CHAR_LEN;

enum {
  CHARLEN_MIN = 100,   /* capacity given for a request of 0 or less */
  CHARLEN_STEP = 500   /* extra room added by CharLenCat when it grows */
};

int CharLenNewAlloc(CHAR_LEN *s, int len);
int CharLenAddAlloc(CHAR_LEN *s, int add);
int CharLenCat(CHAR_LEN *s, const wchar_t *text);
int CharLenFree(CHAR_LEN *s);

/*
** The appender: a string with its length kept beside it, so that an
** append costs only the appended text, and grown by at least half its
** capacity, so that a large text is copied a few times rather than
** once per 500 characters.  The first failure shows MSG_MEMOP and
** sticks in rc; later appends then do nothing and return it again.
*/
typedef struct {
  CHAR_LEN *s;   /* the string grown; its owner frees it */
  size_t len;    /* characters it holds */
  int rc;        /* RC_OK, or RC_NOMEM once an append failed */
} CHAR_APP;

/* Start appending to s, which owns a buffer, after its present text. */
void CharAppOpen(CHAR_APP *a, CHAR_LEN *s);

/* Append n characters of text.  Returns RC_OK, or RC_NOMEM (see above). */
int CharAppPut(CHAR_APP *a, const wchar_t *text, size_t n);

/* Append the zero-terminated text.  Returns RC_OK or RC_NOMEM. */
int CharAppCat(CHAR_APP *a, const wchar_t *text);

/* Append v in decimal.  Returns RC_OK or RC_NOMEM. */
int CharAppInt(CHAR_APP *a, long long v);

#endif
