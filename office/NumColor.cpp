/*
** The colour a cell's number format gives its value or text: which codes
** name a colour, and the server's formatter asked for each such cell.
*/
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <wchar.h>

#include <algorithm>
#include <map>
#include <utility>

#include <rtl/string.hxx>
#include <rtl/ustring.hxx>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XUniqueCellFormatRangesSupplier.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <com/sun/star/util/XNumberFormatter.hpp>


#include "Office.h"
#include "Paint.h"
#include "CalcCom.h"
#include "Result.h"

using css::table::CellRangeAddress;


/* Bracket openings of a number format code that name no colour:
** currency and locale, calendar, conditions, native numerals. */
static const char *const PlainBrackets[] = {
  /* opening, upper case */
  "$", "~", "<", ">", "=", "NATNUM", "DBNUM",
};
static_assert(sizeof PlainBrackets / sizeof PlainBrackets[0] == 7, "seven openings");

/* ---------------------------------------------------------------- */
/* Number format codes                                              */
/* ---------------------------------------------------------------- */

/* Does the bracket text s of n characters start with one of the plain
** openings, or is it an elapsed-time field such as [HH] or [MM]? */
static int BracketPlain(const char16_t *s, size_t n)
{
  size_t hms = 0;

  for (const char *p : PlainBrackets) {
    size_t k = strlen(p), i = 0;
    while (i < k && i < n && (s[i] == p[i] || s[i] == p[i] + ('a' - 'A')))
      i++;
    if (i == k)
      return 1;
  }
  while (hms < n && wcschr(L"HhMmSs", (wchar_t)s[hms]) != NULL)
    hms++;
  return n > 0 && hms == n;
}

/*
** Does the number format code s of n characters name a colour, and
** what chooses its section?  NFC_NONE when no bracket names a colour;
** NFC_VALUE when it has one and conditions ([<100]) pick the section;
** NFC_SIGN when it has one and sections go by sign and text.  Text in
** quotes and characters after a backslash are skipped.
*/
int FormatColorKind(const char16_t *s, size_t n)
{
  int color = 0, cond = 0;

  for (size_t i = 0; i < n; i++) {
    if (s[i] == u'"') {
      for (i++; i < n && s[i] != u'"'; i++)
        ;
    } else if (s[i] == u'\\') {
      i++;
    } else if (s[i] == u'[') {
      size_t j = i + 1;
      while (j < n && s[j] != u']')
        j++;
      if (!BracketPlain(s + i + 1, j - i - 1))
        color = 1;
      else if (i + 1 < n && (s[i + 1] == u'<' || s[i + 1] == u'>' || s[i + 1] == u'='))
        cond = 1;
      i = j;
    }
  }
  return !color ? NFC_NONE : cond ? NFC_VALUE : NFC_SIGN;
}

/* ---------------------------------------------------------------- */
/* Number format colours                                            */
/* ---------------------------------------------------------------- */

typedef struct {            /* what NumberColors works with */
  Reference<css::util::XNumberFormatter> fmt;   /* the server's formatter */
  Reference<css::util::XNumberFormats> formats; /* the document's formats */
  Reference<css::table::XCellRange> range;      /* the copied range */
  Sequence<Sequence<Any>> data;                 /* its values, once read */
  int loaded;               /* 1 once data holds the values */
  std::map<sal_Int32, int> kinds;               /* KeyKind's answers by key */
} NUM_CTX;

/* The colour-naming kind of format key (FormatColorKind), looked up
** once per key. */
static int KeyKind(NUM_CTX *nc, sal_Int32 key)
{
  OUString code;
  auto it = nc->kinds.find(key);

  if (it != nc->kinds.end())
    return it->second;
  Reference<XPropertySet> p = nc->formats->getByKey(key);
  int kind = p.is() && (p->getPropertyValue("FormatString") >>= code)
             ? FormatColorKind((const char16_t *)code.getStr(), (size_t)code.getLength())
             : NFC_NONE;
  return nc->kinds[key] = kind;
}

/* Section class of a value: 0 positive, 1 negative, 2 zero, 3 text,
** -1 nothing shown. */
static int SectionOf(const Any &v, double *d, OUString *s)
{
  if (v >>= *d)
    return *d > 0 ? 0 : *d < 0 ? 1 : 2;
  if ((v >>= *s) && !s->isEmpty())
    return 3;
  return -1;
}

typedef struct {            /* what one group's format gave so far */
  int seen[4];              /* per section class: asked already */
  sal_Int32 got[4];         /* per section class: the answer */
  std::map<double, sal_Int32> by_value;   /* with conditions: per value */
} GROUP_ASKED;

/*
** The colour of the cell at row m, column l under format key of kind
** kind, asking the formatter once per section class or, with
** conditions in the format, once per distinct value (answers kept in
** asked).
*/
static sal_Int32 CellColor(NUM_CTX *nc, sal_Int32 key, int kind, int m, int l,
                           GROUP_ASKED *asked)
{
  double d = 0;
  OUString s;
  int c = SectionOf(nc->data[m][l], &d, &s);

  if (c < 0)
    return NO_COLOR;
  if (c == 3 || kind == NFC_SIGN) {
    if (!asked->seen[c])
      asked->got[c] = c == 3 ? nc->fmt->queryColorForString(key, s, NO_COLOR)
                             : nc->fmt->queryColorForNumber(key, d, NO_COLOR);
    asked->seen[c] = 1;
    return asked->got[c];
  }
  auto it = asked->by_value.find(d);
  if (it != asked->by_value.end())
    return it->second;
  return asked->by_value[d] = nc->fmt->queryColorForNumber(key, d, NO_COLOR);
}

/* The colours of the cells in the ranges rs, all under format key of
** kind kind, into paint.  Reads the range's values on first use. */
static void GroupColors(NUM_CTX *nc, const Reference<css::sheet::XSheetCellRanges> &rs,
                        sal_Int32 key, int kind, PAINT *paint)
{
  GROUP_ASKED asked = {{0, 0, 0, 0}, {0, 0, 0, 0}, {}};

  if (!nc->loaded) {
    nc->data = Reference<css::sheet::XCellRangeData>(nc->range, UNO_QUERY_THROW)->getDataArray();
    nc->loaded = 1;
  }
  if (nc->data.getLength() != Row_no)
    return;
  for (const CellRangeAddress &a : rs->getRangeAddresses())
    for (int m = a.StartRow; m <= a.EndRow && m < Row_no; m++)
      for (int l = a.StartColumn; l <= a.EndColumn && l < Col_no; l++)
        if (m >= 0 && l >= 0 && nc->data[m].getLength() == Col_no)
          paint[Col_no * m + l].num_color = CellColor(nc, key, kind, m, l, &asked);
}

/* The cells of the ranges rs back to no number colour. */
static void GroupForget(const Reference<css::sheet::XSheetCellRanges> &rs, PAINT *paint)
{
  for (const CellRangeAddress &a : rs->getRangeAddresses())
    for (int m = std::max<sal_Int32>(a.StartRow, 0); m <= a.EndRow && m < Row_no; m++)
      for (int l = std::max<sal_Int32>(a.StartColumn, 0); l <= a.EndColumn && l < Col_no; l++)
        paint[Col_no * m + l].num_color = NO_COLOR;
}

/*
** The colours of one group of cells of one format, the ranges rs: read
** apart, so that a format whose colour cannot be read leaves only its
** own cells as captured.  Throws when the group's cells cannot be
** listed.
*/
static void GroupTry(NUM_CTX *nc, const Reference<css::uno::XComponentContext> &ctx,
                     const Reference<css::util::XNumberFormatsSupplier> &sup,
                     const Reference<css::sheet::XSheetCellRanges> &rs, PAINT *paint)
{
  sal_Int32 key = 0;

  try {
    if (!(Reference<XPropertySet>(rs, UNO_QUERY_THROW)->getPropertyValue("NumberFormat") >>= key))
      return;
    int kind = KeyKind(nc, key);
    if (kind == NFC_NONE)
      return;
    if (!nc->fmt.is()) {
      nc->fmt.set(ctx->getServiceManager()->createInstanceWithContext(
                    "com.sun.star.util.NumberFormatter", ctx), UNO_QUERY_THROW);
      nc->fmt->attachNumberFormatsSupplier(sup);
    }
    GroupColors(nc, rs, key, kind, paint);
  } catch (css::uno::Exception &) {
    GroupForget(rs, paint);
  }
}

/*
** The number formats' colours into paint: for each group of cells of
** one format whose code names a colour, the formatter's colour for each
** cell's value or text.  Throws the Office's exceptions.
*/
void NumberColors(const Reference<css::uno::XComponentContext> &ctx,
                  const Reference<css::lang::XComponent> &doc, const SHEET &sheet,
                  PAINT *paint)
{
  NUM_CTX nc;
  Reference<css::util::XNumberFormatsSupplier> sup(doc, UNO_QUERY_THROW);

  nc.range = Cells(sheet, 0, 0, Col_no - 1, Row_no - 1);
  nc.formats = sup->getNumberFormats();
  nc.loaded = 0;
  Reference<css::container::XIndexAccess> groups =
    Reference<css::sheet::XUniqueCellFormatRangesSupplier>(nc.range, UNO_QUERY_THROW)
      ->getUniqueCellFormatRanges();
  for (sal_Int32 g = 0; groups.is() && g < groups->getCount(); g++)
    GroupTry(&nc, ctx, sup, Reference<css::sheet::XSheetCellRanges>(groups->getByIndex(g),
                                                                    UNO_QUERY_THROW), paint);
}
