"""Rows and columns the user hid in Calc, by hand or by a filter, stay
out of every output: the converters' markup as a browser and each wiki
dialect's engine show it, against what Calc shows of the copied range.

Every case lives on a sheet of its own in one document of the suite's
Calc (CASES): a staff list with a hidden salary column and a hidden row,
hidden lines at all four edges of a range, a hidden row and column
crossing merged areas (one anchor row and one anchor column hidden, one
area wholly hidden), a range whose rows are all hidden and one whose
columns are, a range under an autofilter, a standard filter with a row
hidden by hand inside it, whole columns and the whole sheet with a
hidden column and row, and an autofilter over columns that are all hidden.  Each is copied
there and converted with the shipped settings: tabvue-html (style mode)
read in a headless Chromium, tabvue-wiki with every shipped dialect file
rendered by the dialect's own engine (the judges of test_browser and
test_wiki_engines).

The truth is Calc's, read over UNO: the rows and columns whose
IsVisible is false leave the grid; a merged area keeps what is left of
it, with its anchor's text and look; an area with nothing shown
disappears.  Checked per output: rows x columns, spans, every text and
the properties the judges compare (lines included), and that no text of
a hidden cell (as Calc shows it, nor as entered) appears in the markup,
its unescaped form or the rendered page.  A range with nothing shown
ends with message 23 and exits 0; a filter with a row hidden by hand
inside it may also end like a failed capture (message 5).  A run that
ends so leaves the user's copy on the clipboard offering what it offered
before, filtered rows left out as Calc left them out.  The figures per
output go to standard error.

One Calc, one browser and one throw-away MediaWiki serve the whole
file; it runs in a network namespace of its own.
"""
import html
import sys
import unittest

import calcdriver
calcdriver.private_network()
import calcsheet                      # noqa: E402
import tvdriver                       # noqa: E402
import uno                            # noqa: E402
from calcsheet import border          # noqa: E402
import test_browser                   # noqa: E402
import test_wiki_engines              # noqa: E402

MSG_DONE = (0, 1)
MSG_CONV_FAIL = 5
MSG_NODATA = 23
CONTENT = 1 | 2 | 4 | 16              # CellFlags VALUE, DATETIME, STRING, FORMULA
SHEET_ROWS, SHEET_COLS = 1048576, 16384
YEN = "#,##0"
DATE = "YYYY/MM/DD"

BOLD_YELLOW = {"CharWeight": 150.0, "CellBackColor": 0xFFFF00, "HoriJustify": "center",
               "VertJustify": "center"}


def outline(props, width=35, color=0x0000FF):
    return dict(props, TopBorder=border(width, color=color),
                BottomBorder=border(width, color=color),
                LeftBorder=border(width, color=color), RightBorder=border(width, color=color))


def rows_of(top, *lines):
    """Cells of a block of texts (None: empty) from address top."""
    col0, row0 = ord(top[0]) - ord("A"), int(top[1:])
    out = {}
    for r, line in enumerate(lines):
        for c, v in enumerate(line):
            if v is not None:
                out["%s%d" % (chr(ord("A") + col0 + c), row0 + r)] = (v, {})
    return out


def formatted(cells, *props):
    """cells with the properties that each of props gives an address."""
    out = dict(cells)
    for given in props:
        for addr, p in given.items():
            text, own = out.get(addr, (None, {}))
            out[addr] = (text, dict(own, **p))
    return out


def line_under(first, last, color=0x000000):
    """A thin bottom line on every cell of first..last, one row."""
    return {"%s%s" % (chr(c), first[1:]): {"BottomBorder": border(35, color=color)}
            for c in range(ord(first[0]), ord(last[0]) + 1)}


# Each range has a line somewhere shown (a range without any is asked
# whether every cell may get one), so the lines are compared as they are.

# A staff list: the salary column and one person hidden (4 x 3 shown);
# a red line under the row above the hidden one.
STAFF = {
    "cells": formatted(rows_of("A1", ("氏名", "部署", "年俸極秘", "入社日"),
                               ("山田太郎", "営業部", "5120000", "43556"),
                               ("佐藤花子", "総務部", "4870000", "44287"),
                               ("鈴木秘匿", "秘書室", "6310000", "42278"),
                               ("高橋美咲", "開発部", "5560000", "44652")),
                       {"A1": {"CharWeight": 150.0}, "B1": {"CharWeight": 150.0}},
                       {"C%d" % r: {"NumberFormat": YEN} for r in range(2, 6)},
                       {"D%d" % r: {"NumberFormat": DATE} for r in range(2, 6)},
                       line_under("A1", "D1"), line_under("A3", "D3", 0xFF0000)),
    "hidden_rows": [4], "hidden_cols": ["C"],
}

# Lines hidden at every edge of B2:F7, a hidden row and column outside it.
EDGES = {
    "cells": formatted(rows_of("A1",
                     ("外側一", "外側二", None, None, None, None, None),
                     (None, "上端左秘", "上端秘B", "上端秘C", "上端秘D", "上端右秘", None),
                     (None, "左端秘3", "中3C", "中3D", "中3E", "右端秘3", "外側三"),
                     (None, "左端秘4", "中4C", "中4D", "中4E", "右端秘4", None),
                     (None, "左端秘5", "中5C", "中5D", "中5E", "右端秘5", None),
                     (None, "左端秘6", "中6C", "中6D", "中6E", "右端秘6", None),
                     (None, "下端左秘", "下端秘B", "下端秘C", "下端秘D", "下端右秘", None)),
                       line_under("C3", "E3")),
    "hidden_rows": [1, 2, 7], "hidden_cols": ["A", "B", "F"],
}

# Merged areas crossed by hidden row 2 and hidden column C: B2:D4 loses
# its anchor's row and its middle column (2 x 2 left, the anchor's text
# and look kept); C5:D6 loses its anchor's column; E2:F2 is wholly hidden.
MERGED = {
    "cells": dict(rows_of("A1",
                          ("番号", "区分", "列秘見出し", "名前", "部署", "備考"),
                          ("行秘A2", None, None, None, None, None),
                          ("三", None, None, None, "E3値", "F3値"),
                          ("四", None, None, None, "E4値", "F4値"),
                          ("五", "B5値", None, None, "E5値", "F5値"),
                          ("六", "B6値", None, None, "E6値", "F6値")),
                  B2=("結合見出し", outline(BOLD_YELLOW)),
                  C5=("列隠し結合", {"CharColor": 0xC00000, "VertJustify": "top"}),
                  E2=("消える結合", {})),
    "merges": ["B2:D4", "C5:D6", "E2:F2"],
    "hidden_rows": [2], "hidden_cols": ["C"],
}

ALL_ROWS = {"cells": rows_of("A1", ("全行秘1", "全行秘2", "全行秘3"),
                             ("全行秘4", "全行秘5", "全行秘6")),
            "hidden_rows": [1, 2]}
ALL_COLS = {"cells": rows_of("A1", ("全列秘1", "全列秘2"), ("全列秘3", "全列秘4"),
                             ("全列秘5", "全列秘6")),
            "hidden_cols": ["A", "B"]}

STAFF_ROWS = (("氏名", "部署", "内線"),
              ("山田", "営業", "1101"), ("佐藤濾過", "総務", "2202"),
              ("高橋", "営業", "1103"), ("田中濾過", "開発", "3304"),
              ("伊藤", "営業", "1105"), ("渡辺濾過", "総務", "2206"))

# An autofilter showing the sales department only.
AUTOFILTER = {"cells": formatted(rows_of("A1", *STAFF_ROWS), line_under("A1", "C1")),
              "filter": ("auto", "A1:C7", 1, "営業")}

# A standard filter, and a sales row hidden by hand inside it.
FILTER_MIXED = {"cells": formatted(rows_of("A1", *STAFF_ROWS), line_under("A1", "C1")),
                "filter": ("standard", "A1:C7", 1, "営業"), "hidden_rows": [4]}

# An autofilter over columns that are all hidden.
FILTER_NO_COLUMNS = {"cells": rows_of("A1", *STAFF_ROWS),
                     "filter": ("auto", "A1:C7", 1, "営業"), "hidden_cols": ["A", "B", "C"]}

# Whole columns B:E (and the whole sheet), content in B2:E6; column D
# and row 4 hidden.
COLUMNS = {
    "cells": formatted(rows_of("B2", ("項目", "数値", "列秘D", "注記"),
                     ("甲", "10", "列秘D3", "注3"),
                     ("行秘乙", "行秘20", "行秘D4", "行秘注"),
                     ("丙", "30", "列秘D5", "注5"),
                     ("丁", "40", "列秘D6", "注6")), line_under("B2", "E2")),
    "hidden_rows": [4], "hidden_cols": ["D"],
}

# id, sheet name (awkward ones on purpose), sheet, copied range, outcome:
# "table" the table Calc shows, "nodata" message 23, "table_or_fail"
# that table or a failed capture.
CASES = (
    ("staff", "社員名簿 2024.04", STAFF, "A1:D5", "table"),
    ("edges", "edges", EDGES, "B2:F7", "table"),
    ("merged", "merged", MERGED, "A1:F6", "table"),
    ("every-row", "every-row", ALL_ROWS, "A1:C2", "nodata"),
    ("every-column", "every-column", ALL_COLS, "A1:B3", "nodata"),
    ("autofilter", "autofilter", AUTOFILTER, "A1:C7", "table"),
    ("filter-and-hand", "filter-and-hand", FILTER_MIXED, "A1:C7", "table_or_fail"),
    ("whole-columns", "whole-columns", COLUMNS, "B:E", "table"),
    ("whole-sheet", "whole-sheet", COLUMNS, "A1:XFD1048576", "table"),
    ("filter-no-columns", "filter-no-columns", FILTER_NO_COLUMNS, "A1:C7", "nodata"),
)
TABLES = [c for c in CASES if c[4] != "nodata"]
EMPTY = [c for c in CASES if c[4] == "nodata"]

# ---------------------------------------------------------------------------
# Building


def filter_field(field, value):
    f = uno.createUnoStruct("com.sun.star.sheet.TableFilterField")
    f.Field = field
    f.Operator = uno.Enum("com.sun.star.sheet.FilterOperator", "EQUAL")
    f.IsNumeric = False
    f.StringValue = value
    return f


def add_filter(doc, sh, name, kind, area, field, value):
    """Rows of area whose column field is not value filtered away:
    through an autofilter's database range, or a standard filter."""
    rng = sh.getCellRangeByName(area)
    if kind == "standard":
        d = rng.createFilterDescriptor(True)
        d.ContainsHeader = True
        d.FilterFields = (filter_field(field, value),)
        rng.filter(d)
        return
    doc.DatabaseRanges.addNewByName(name, rng.RangeAddress)
    db = doc.DatabaseRanges.getByName(name)
    db.AutoFilter = True
    d = db.getFilterDescriptor()
    d.ContainsHeader = True
    d.FilterFields = (filter_field(field, value),)
    db.refresh()


def build_all(office):
    """One document, a sheet per case."""
    doc = office.new_doc()
    sheets = doc.Sheets
    for i, (cid, name, sheet, _, _) in enumerate(CASES):
        if i == 0:
            sheets.getByIndex(0).Name = name
        else:
            sheets.insertNewByName(name, i)
        sh = calcsheet.build(doc, sheet, i)
        if "filter" in sheet:
            add_filter(doc, sh, "tv_" + cid.replace("-", "_"), *sheet["filter"])
        for r in sheet.get("hidden_rows", []):
            sh.Rows.getByIndex(r - 1).IsVisible = False
        for c in sheet.get("hidden_cols", []):
            sh.Columns.getByIndex(ord(c) - ord("A")).IsVisible = False
    return doc


def sheet_of(name):
    return doc.Sheets.getByName(name)


def copy(name, area):
    """Copy area of the named sheet, that sheet shown."""
    doc.CurrentController.setActiveSheet(sheet_of(name))
    calcsheet.copy(calc.office, doc, area, list(doc.Sheets.ElementNames).index(name))


# ---------------------------------------------------------------------------
# What Calc shows


def block(sh, area):
    """The range's address; of whole columns or rows, the block from the
    first to the last row and column with content."""
    rng = sh.getCellRangeByName(area)
    a = rng.RangeAddress
    if (a.StartRow, a.EndRow) != (0, SHEET_ROWS - 1) and \
       (a.StartColumn, a.EndColumn) != (0, SHEET_COLS - 1):
        return a
    found = rng.queryContentCells(CONTENT).RangeAddresses
    a = found[0]
    for b in found[1:]:
        a.StartRow, a.EndRow = min(a.StartRow, b.StartRow), max(a.EndRow, b.EndRow)
        a.StartColumn = min(a.StartColumn, b.StartColumn)
        a.EndColumn = max(a.EndColumn, b.EndColumn)
    return a


def texts_of(cell):
    """A cell's text as Calc shows it and as entered."""
    return {t for t in (cell.getString(), cell.getFormula().lstrip("'")) if t}


def shown_view(sh, area, cell_of):
    """What Calc shows of the range, in the judges' terms: its boxes (a
    cell, or a merged area from its anchor, each as cell_of reads the
    anchor) placed on the grid of the shown rows and columns, the grid
    {position: box}, its rows and columns; and the texts of the cells
    that are not shown, but for those that a shown cell holds too."""
    a = block(sh, area)
    rows = [r for r in range(a.StartRow, a.EndRow + 1) if sh.Rows.getByIndex(r).IsVisible]
    cols = [c for c in range(a.StartColumn, a.EndColumn + 1)
            if sh.Columns.getByIndex(c).IsVisible]
    ri, ci = {r: i for i, r in enumerate(rows)}, {c: i for i, c in enumerate(cols)}
    boxes, grid, hidden, taken = [], {}, set(), set()
    for r in range(a.StartRow, a.EndRow + 1):
        for c in range(a.StartColumn, a.EndColumn + 1):
            if (r, c) in taken:
                continue
            cell = sh.getCellByPosition(c, r)
            cur = sh.createCursorByRange(cell)
            cur.collapseToMergedArea()
            m = cur.RangeAddress
            taken |= {(rr, cc) for rr in range(m.StartRow, m.EndRow + 1)
                      for cc in range(m.StartColumn, m.EndColumn + 1)}
            srows = [ri[x] for x in range(m.StartRow, m.EndRow + 1) if x in ri]
            scols = [ci[x] for x in range(m.StartColumn, m.EndColumn + 1) if x in ci]
            if not srows or not scols:
                hidden |= texts_of(cell)
                continue
            box = cell_of(cell)
            box["area"] = (srows[0], scols[0], srows[-1], scols[-1])
            box["name"] = "%s%d" % (chr(ord("A") + c), r + 1)
            for rr in range(srows[0], srows[-1] + 1):
                for cc in range(scols[0], scols[-1] + 1):
                    grid[(rr, cc)] = box
            boxes.append(box)
    # A text shown in another cell cannot be missed there.
    hidden = {t for t in hidden if not any(t in b["text"] for b in boxes)}
    return boxes, grid, len(rows), len(cols), hidden


def leaks(hidden, *outputs):
    """The hidden texts found in any of the outputs (markup, its
    unescaped form, a rendered page's text)."""
    found = set()
    for out in outputs:
        if out:
            found |= {t for t in hidden if t in out or t in html.unescape(out)}
    return sorted(found)


# ---------------------------------------------------------------------------

session = calc = browser = engines = doc = None


def converter_orphans():
    """Processes a conversion left behind; not the browser's own, nor the
    signature helpers Calc runs when it loads a document package."""
    return {pid: n for pid, n in calc.orphans().items()
            if not n.startswith("chrom") and not n.startswith("gpg")}


def setUpModule():
    global session, calc, browser, engines, doc
    try:
        engines = test_wiki_engines.Engines()
        session = tvdriver.Session()
        calc = calcdriver.Calc(session)
        calc.listen()
        calc.reap()
        doc = build_all(calc.office)
        calc.own_docs = calc.office.document_count()
        browser = test_browser.Browser()
        calc.known.add(browser.pid)
    except Exception:
        tearDownModule()              # not run by unittest after a failed set-up
        raise


def tearDownModule():
    if browser is not None:
        browser.close()
    if calc is not None:
        calc.close()
    if session is not None:
        session.close()
    if engines is not None:
        engines.close()


class Hidden(unittest.TestCase):
    def convert(self, case, program, text):
        """Copy the case's range, convert it; (messages, markup, exit
        status, the copy's text before) after the checks every run gets."""
        cid, name, _, area, _ = case
        copy(name, area)
        before = session.clip_get("UTF8_STRING")
        msgs, markup, rc = calc.convert(program, text)
        self.assertEqual(rc, 0, "%s %s: messages %s" % (cid, program, msgs))
        self.assertEqual(calc.office.document_count(), calc.own_docs,
                         "%s %s: a document left open" % (cid, program))
        self.assertEqual(converter_orphans(), {}, "%s %s" % (cid, program))
        return msgs, markup, before

    def nothing_out(self, case, program, msgs, before, message):
        """The run ended with message alone and left the user's copy on
        the clipboard as it was: mismatches (case, where, what, got, want)."""
        self.assertEqual(msgs[-1:], [message], "%s %s: messages %s" % (case[0], program, msgs))
        self.assertFalse(set(msgs) & set(MSG_DONE), "%s %s: %s" % (case[0], program, msgs))
        self.assertIsNotNone(before)
        after = session.clip_get("UTF8_STRING")
        if after == before:
            return []
        return [(case[0], "clipboard", "the copy's text after the run",
                 after.decode("utf-8", "replace") if after else after,
                 before.decode("utf-8", "replace"))]

    def outcome(self, case, program, text, bad):
        """The markup of a case that gives a table; None when the case may
        end like a failed capture and did (checked as such, mismatches
        added to bad)."""
        msgs, markup, before = self.convert(case, program, text)
        if case[4] == "table_or_fail" and msgs[-1:] == [MSG_CONV_FAIL]:
            bad += self.nothing_out(case, program, msgs, before, MSG_CONV_FAIL)
            return None
        self.assertIn(msgs[-1:], ([0], [1]), "%s %s: messages %s" % (case[0], program, msgs))
        self.assertIsNotNone(markup, case[0])
        return markup

    def report(self, output, bad, figures):
        print("\n%s: %s" % (output, "; ".join(figures)), file=sys.stderr)
        if bad:
            self.fail("%d mismatches (case, cell, what):\n%s"
                      % (len(bad), "\n".join("  %s %s %s: got %r, want %r" % b for b in bad)))

    def test_browser(self):
        text = test_browser.settings("style")
        props = test_browser.compared(text)
        bad, figures = [], []
        for case in TABLES:
            cid, name, _, area, _ = case
            markup = self.outcome(case, "tabvue-html", text, bad)
            boxes, grid, rows, cols, hidden = shown_view(sheet_of(name), area,
                                                         test_browser.calc_cell)
            if markup is None:
                figures.append("%s failed capture" % cid)
                continue
            table = browser.open(markup)
            self.assertIsNotNone(table, "%s: no table in the page:\n%s" % (cid, markup))
            page = browser.driver.execute_script("return document.body.innerText")
            got, n = test_browser.compare(boxes, grid, rows, cols, table, props)
            bad += [(cid,) + b for b in got]
            bad += [(cid, "markup", "hidden text", t, None) for t in leaks(hidden, markup, page)]
            figures.append("%s %dx%d, %d cells, %d properties, %d hidden texts absent"
                           % (cid, rows, cols, len(boxes), n, len(hidden)))
        self.report("html (Chromium, %s)" % ", ".join(sorted(props)), bad, figures)

    def test_wiki_engines(self):
        # Every dialect converted by tabvue-wiki with its shipped file (the
        # HTML through Redmine's formatter has no Wiki file of its own).
        for dialect in (d for d, v in test_wiki_engines.DIALECTS.items() if "file" in v):
            with self.subTest(dialect):
                self.check_dialect(dialect)

    def check_dialect(self, dialect):
        text = test_wiki_engines.settings(dialect)
        bad, figures = [], []
        for case in TABLES:
            cid, name, _, area, _ = case
            markup = self.outcome(case, "tabvue-wiki", text, bad)
            boxes, _, rows, cols, hidden = shown_view(sheet_of(name), area,
                                                      test_wiki_engines.calc_cell)
            if markup is None:
                figures.append("%s failed capture" % cid)
                continue
            page = engines.render(dialect, markup)
            table = test_wiki_engines.table_of(page)
            self.assertTrue(table, "%s %s: no table in the engine's HTML of\n%s"
                            % (dialect, cid, markup))
            got, cells, n, skipped = test_wiki_engines.compare(dialect, boxes, rows, cols, table)
            bad += [(cid,) + b for b in got]
            bad += [(cid, "markup", "hidden text", t, None) for t in leaks(hidden, markup, page)]
            figures.append("%s %dx%d, %d cells, %d properties, %d hidden texts absent%s"
                           % (cid, rows, cols, cells, n, len(hidden),
                              "".join(", text not compared %s: %s" % s for s in skipped)))
            if got:
                print(markup, file=sys.stderr)
        self.report(dialect, bad, figures)

    def test_nothing_shown(self):
        # Every row or every column hidden: nothing to convert, in either
        # converter; no hidden text can go out, as nothing does.
        runs = (("tabvue-html", test_browser.settings("style")),
                ("tabvue-wiki", test_wiki_engines.settings("mediawiki")))
        bad, figures = [], []
        for case in EMPTY:
            for program, text in runs:
                msgs, markup, before = self.convert(case, program, text)
                self.assertIsNone(markup, "%s %s" % (case[0], program))
                bad += self.nothing_out(case, program, msgs, before, MSG_NODATA)
                figures.append("%s %s message %d" % (case[0], program, msgs[-1]))
        self.report("nothing shown", bad, figures)


if __name__ == "__main__":
    unittest.main(verbosity=2)
