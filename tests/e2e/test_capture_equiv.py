"""The batched capture against the per-cell one on the same paste: the
capture dump tool runs both readings on one scratch document and the
two cell tables must agree field by field; results and messages of the
failing cases must agree too.  With shown_text on, both readings must
also give every cell the text Calc shows and a number flag where Calc
holds a number.
"""
import json
import os
import subprocess
import unittest

import calcdriver
calcdriver.private_network()
import calcsheet                      # noqa: E402
import tvdriver                       # noqa: E402
from calcsheet import border          # noqa: E402
from test_calc import SHEET_3X3       # noqa: E402

DUMP = os.path.join(tvdriver.TESTBIN, "tv-capturedump")
RED, BLUE = 0xFF0000, 0x0000FF

# Merged areas of several sizes, side by side and touching, some with a
# format of their own, and equal areas next to each other (one format
# group holding several anchors).
SHEET_MERGES = {
    "cells": {
        "A1": ("横二", {"CharWeight": 150.0}), "C1": ("縦三", {"CellBackColor": 0xFFCC00}),
        "D1": ("四角", {"RightBorder": border(35, color=BLUE)}), "A2": ("下", {}),
        "F1": ("縦a", {}), "G1": ("縦b", {}), "A4": ("横五", {"HoriJustify": "center"}),
        "A5": ("上段", {}), "A6": ("下段", {}), "C5": ("孤", {}), "D3": ("横", {}),
    },
    "merges": ["A1:B1", "C1:C3", "D1:E2", "A2:B3", "D3:E3", "F1:F2", "G1:G2",
               "A4:E4", "A5:B5", "A6:B6", "F3:G6"],
}

# Numbers, formulas, texts and empty cells under one format and under
# number formats; an empty formatted cell.
SHEET_CONTENT = {
    "cells": {
        "A1": ("12", {}), "B1": ("3.5", {}), "C1": ("-7", {}), "D1": ("=A1*2", {}),
        "A2": ("テキスト", {}), "B2": (None, {}), "C2": ("=\"文字\"&A1", {}),
        "D2": ("'0123", {}), "A3": ("=SUM(A1:C1)", {"NumberFormat": 2}),
        "B3": (None, {"CellBackColor": 0xCCCCFF, "CharWeight": 150.0}),
        "C3": ("1e5", {}), "D3": ("", {}),
    },
}

# Texts with several character formats (and one formatted as a whole),
# beside plain cells of the same cell format; one inside a merged area.
RICH = {  # address: (text, [(start, length, property, value), ...])
    "A1": ("太字と普通", [(0, 2, "CharWeight", 150.0)]),
    "B1": ("赤と青", [(0, 1, "CharColor", RED), (2, 1, "CharColor", BLUE)]),
    "C1": ("全部斜体", [(0, 4, "CharPosture", "italic")]),
    "A2": ("大きい\n二行目", [(4, 3, "CharHeight", 16.0)]),
    "B3": ("下線abc", [(2, 3, "CharUnderline", 1)]),
}
SHEET_RICH = {"cells": {"A3": ("普通", {}), "C2": ("同じ書式", {}), "C3": ("x", {})},
              "merges": ["B2:B3"]}

# Hyperlinks: URL fields with text around them, two in a cell and on a
# second line, a mailto, a javascript: one (captured; the writers leave
# it as text), HYPERLINK formulas with a literal URL (and one without),
# a bold cell, and a text that only looks like a URL.
LINKS = {  # address: parts for calcsheet.linked
    "A1": ["see ", ("the report", "https://example.org/r?a=1&b=2"), " for details"],
    "A2": [("一", "http://example.org/1"), " and ", ("二", "ftp://example.org/2"), "\n",
           "next ", ("line", "rel/page.html#x")],
    "B1": [("mail", "mailto:someone@example.org")],
    "B2": [("click", "javascript:alert(1)")],
}
# Formulas that refer to cells the copy of A1:B2 does not hold, relative,
# absolute and over a range: shown as Calc shows them in the sheet.
SHEET_OUTSIDE = {"cells": {
    "Z99": ("21", {}), "Z98": ("4", {}),
    "A1": ("=Z99*2", {}), "B1": ("=$Z$99+1", {"NumberFormat": "#,##0.00"}),
    "A2": ("=SUM(Z90:Z99)", {}), "B2": ("=A1+1", {}),
}}

SHEET_LINKS = {"cells": {
    "C1": ('=HYPERLINK("https://example.org/?q=""x""";"見る")', {}),
    "C2": ('=HYPERLINK("http://example.org/bare")', {}),
    "C3": ('=HYPERLINK(A3)', {}), "A3": ("http://plain.example.org/", {}),
    "B3": (None, {"CharWeight": 150.0}),
}}
WANT_LINKS = {  # (row, column): [[start, length, url], ...]
    (0, 0): [[4, 10, "https://example.org/r?a=1&b=2"]],
    (1, 0): [[0, 1, "http://example.org/1"], [6, 1, "ftp://example.org/2"],
             [13, 4, "rel/page.html#x"]],
    (0, 1): [[0, 4, "mailto:someone@example.org"]],
    (1, 1): [[0, 5, "javascript:alert(1)"]],
    (2, 1): [[0, 4, "https://example.org/b"]],
    (0, 2): [[0, 2, 'https://example.org/?q="x"']],
    (1, 2): [[0, 23, "http://example.org/bare"]],
}
FORMULA_LINKS = ((0, 2), (1, 2))   # HYPERLINK: only on the text Calc shows


# What Calc shows differs from the formula text: number formats, formula
# results, errors, booleans, dates, texts that look like numbers or begin
# with an apostrophe, a two-line text with a tab and quotes.
FMT = {"thousands": "#,##0", "yen": "[$¥-411]#,##0", "percent": "0.0%",
       "date": "YYYY/MM/DD", "bool": "BOOLEAN", "fixed": "0.00"}
SHEET_SHOWN = {
    "cells": {
        "A1": ("1200", "thousands"), "B1": ("1200", "yen"), "C1": ("0.125", "percent"),
        "D1": ("45383", "date"), "E1": ("-350", None),
        "A2": ("=A1+E1", "thousands"), "B2": ("=1/0", None), "C2": ("=1=1", None),
        "D2": ("1", "bool"), "E2": ("=NA()", None),
        "A3": ("'007", None), "B3": ("''abc", None), "C3": ("'1,200", None),
        "D3": ("=\"12\"", None), "E3": ("=1/3", "fixed"),
        "A4": ("", None), "B4": ("=\"\"", None), "C4": ("2.5E+20", None),
        "D4": ("=A3&\"x\"", None), "E4": ("'TRUE", None),
    },
}
TWO_LINES = ("B5", "一行目\n二行目 \"引用\"\tタブ")


def build_shown(doc):
    sh = doc.Sheets.getByIndex(0)
    fmts = doc.NumberFormats
    locale = uno_locale()
    for addr, (content, fmt) in SHEET_SHOWN["cells"].items():
        cell = sh.getCellRangeByName(addr)
        cell.setFormula(content)
        if fmt:
            key = fmts.queryKey(FMT[fmt], locale, False)
            cell.NumberFormat = key if key != -1 else fmts.addNew(FMT[fmt], locale)
    sh.getCellRangeByName(TWO_LINES[0]).setString(TWO_LINES[1])
    sh.getCellRangeByName("A5:A6").merge(True)
    sh.getCellRangeByName("A5").setFormula("=SUM(A1:A2)")


def uno_locale():
    import uno
    return uno.createUnoStruct("com.sun.star.lang.Locale")


def calc_truth(doc, area):
    """Calc's own view of every cell of the area: the string it shows and
    whether it holds a number (a value, or a formula with a number
    result), read over UNO."""
    sh = doc.Sheets.getByIndex(0)
    rng = sh.getCellRangeByName(area)
    addr = rng.RangeAddress
    out = []
    for r in range(addr.StartRow, addr.EndRow + 1):
        for c in range(addr.StartColumn, addr.EndColumn + 1):
            cell = sh.getCellByPosition(c, r)
            kind = cell.getType().value
            number = kind == "VALUE" or (kind == "FORMULA" and cell.FormulaResultType2 == 1)
            out.append((cell.getString(), 1 if number else 0))
    return out


# Content in B3:C5 under a blank first row and column, formatted empty
# rows below it, a merged area reaching below the content, and an empty
# formatted column beside it.
SHEET_USED = {
    "cells": {
        "B3": ("品名", {"CharWeight": 150.0}), "C3": ("数量", {}),
        "B4": ("りんご", {}), "C4": ("12", {}),
        "B5": ("みかん", {"BottomBorder": border(35)}),
        "B7": (None, {"CellBackColor": 0xFFCC00}), "C9": (None, {"CellBackColor": 0xCCCCFF}),
        "E2": (None, {"CellBackColor": 0xEEEEEE}),
    },
    "merges": ["C4:C7"],
}


def calc_text_grid():
    """The grid of Calc's own text flavour of the current copy."""
    office = calc.office
    clip = office.ctx.ServiceManager.createInstanceWithContext(
        "com.sun.star.datatransfer.clipboard.SystemClipboard", office.ctx)
    contents = clip.getContents()
    flavor = [f for f in contents.getTransferDataFlavors()
              if f.MimeType.startswith("text/plain")][0]
    text = contents.getTransferData(flavor)
    if not isinstance(text, str):
        text = bytes(text.value).decode("utf-8")
    return [line.split("\t") for line in text.replace("\r\n", "\n").rstrip("\n").split("\n")]


def rich(doc, texts):
    sh = doc.Sheets.getByIndex(0)
    for addr, (text, runs) in texts.items():
        cell = sh.getCellRangeByName(addr)
        cell.setString(text)
        for start, length, name, value in runs:
            cur = cell.createTextCursor()
            cur.gotoStart(False)
            cur.goRight(start, False)
            cur.goRight(length, True)
            cur.setPropertyValue(name, calcsheet.prop(name, value))


def big(doc, rows=300, cols=8):
    """A few hundred rows: striped backgrounds, a bold column, merged
    areas and rich texts every few dozen rows, empty cells."""
    sh = calcsheet.fill(doc, cols, rows)
    for r in range(0, rows, 2):
        sh.getCellRangeByPosition(0, r, cols - 1, r).CellBackColor = 0xEEEEEE
    sh.getCellRangeByPosition(2, 0, 2, rows - 1).CharWeight = 150.0
    sh.getCellRangeByPosition(0, 0, cols - 1, rows - 1).RightBorder = border(35)
    for r in range(5, rows - 3, 40):
        sh.getCellRangeByPosition(3, r, 4, r + 2).merge(True)
        sh.getCellRangeByPosition(6, r + 1, 7, r + 1).merge(True)
        sh.getCellByPosition(1, r).setString("")
    rich(doc, {"A%d" % (r + 1): ("混在text", [(0, 2, "CharColor", RED)])
               for r in range(7, rows, 37)})
    return sh


session = calc = None
docs = {}


def setUpModule():
    global session, calc
    session = tvdriver.Session()
    calc = calcdriver.Calc(session)
    calc.listen()
    for name, sheet in (("3x3", SHEET_3X3), ("merges", SHEET_MERGES),
                        ("content", SHEET_CONTENT), ("rich", SHEET_RICH),
                        ("outside", SHEET_OUTSIDE)):
        doc = calc.office.new_doc()
        calcsheet.build(doc, sheet)
        docs[name] = doc
    rich(docs["rich"], RICH)
    docs["shown"] = calc.office.new_doc()
    build_shown(docs["shown"])
    docs["used"] = calc.office.new_doc()
    calcsheet.build(docs["used"], SHEET_USED)
    docs["big"] = calc.office.new_doc()
    big(docs["big"])
    docs["links"] = calc.office.new_doc()
    calcsheet.build(docs["links"], SHEET_LINKS)
    for addr, parts in LINKS.items():
        calcsheet.linked(docs["links"], addr, parts)
    calcsheet.linked(docs["links"], "B3", [("bold", "https://example.org/b")])


def tearDownModule():
    if calc is not None:
        calc.close()
    if session is not None:
        session.close()


def dump(doc, area, way, lang="C.UTF-8", shown=False):
    """Copy the area and run the dump tool with the given reading."""
    calcsheet.copy(calc.office, docs[doc], area)
    env = dict(calc.env, LANG=lang, LC_ALL=lang, LD_LIBRARY_PATH=tvdriver.LO_PROGRAM)
    p = session.spawn([DUMP, way] + (["shown"] if shown else []), env=env,
                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = p.communicate(timeout=120)
    if p.returncode != 0 or not out:
        raise RuntimeError("dump ended with %s: %s" % (p.returncode, err[-500:]))
    return json.loads(out.decode("utf-8"))


class Equivalence(unittest.TestCase):
    maxDiff = None

    CASES = (("3x3", "3x3", "A1:C3"), ("3x3-top-left", "3x3", "A1:B2"),
             ("3x3-one-cell", "3x3", "C1"), ("merges", "merges", "A1:H7"),
             ("content", "content", "A1:E4"), ("rich", "rich", "A1:D4"),
             ("shown", "shown", "A1:E6"), ("rows-300", "big", "A1:H300"),
             ("links", "links", "A1:C3"), ("outside", "outside", "A1:B2"))

    def same_table(self, case, d):
        self.assertEqual(d["rc"], 0, d["msgs"])
        self.assertGreater(len(d["cells"]), 0)
        self.assertEqual(len(d["cells"]), len(d["ref"]))
        for i, (got, want) in enumerate(zip(d["cells"], d["ref"])):
            self.assertEqual(got, want, "%s cell %d,%d" % (case, i // d["cols"],
                                                          i % d["cols"]))

    def test_same_table(self):
        for case, doc, area in self.CASES:
            with self.subTest(case):
                self.same_table(case, dump(doc, area, "both"))

    def test_same_table_shown(self):
        for case, doc, area in self.CASES:
            with self.subTest(case):
                self.same_table(case, dump(doc, area, "both", shown=True))

    def test_shown_is_what_calc_shows(self):
        # Covered cells of a merged area are empty in the capture.
        for case, doc, area in (("shown", "shown", "A1:E6"), ("content", "content", "A1:E4"),
                                ("3x3", "3x3", "A1:C3"), ("outside", "outside", "A1:B2")):
            with self.subTest(case):
                d = dump(doc, area, "range", shown=True)
                self.assertEqual(d["rc"], 0, d["msgs"])
                truth = calc_truth(docs[doc], area)
                for i, (cell, (text, number)) in enumerate(zip(d["cells"], truth)):
                    if cell["mrg_pos"] > 1:
                        continue
                    where = "%s cell %d,%d" % (case, i // d["cols"], i % d["cols"])
                    self.assertEqual(cell["text"], text, where)
                    self.assertEqual(cell["num_flag"], number, where)

    def test_links(self):
        # Both readings find the same links, with or without shown_text:
        # each on exactly its text, in text order, a line end counted; a
        # HYPERLINK formula only where the cell holds the text Calc shows.
        for shown in (False, True):
            with self.subTest(shown=shown):
                d = dump("links", "A1:C3", "both", shown=shown)
                self.same_table("links", d)
                got = {(i // d["cols"], i % d["cols"]): c["links"]
                       for i, c in enumerate(d["cells"]) if c["links"]}
                want = {k: v for k, v in WANT_LINKS.items()
                        if shown or k not in FORMULA_LINKS}
                self.assertEqual(got, want)
                texts = [c["text"] for c in d["cells"]]
                self.assertEqual(texts[0], "see the report for details")
                self.assertEqual(texts[3], "一 and 二\nnext line")

    def test_formula_text_without_input_apostrophe(self):
        # Without shown_text the formula texts stay, but a text cell's
        # input apostrophe is not part of its text; a real one is kept.
        d = dump("shown", "A3:E4", "range")
        self.assertEqual(d["rc"], 0, d["msgs"])
        texts = [c["text"] for c in d["cells"]]
        self.assertEqual(texts, ["007", "'abc", "1,200", '="12"', "=1/3",
                                 "", '=""', "2.5E+020", '=A1&"x"', "TRUE"])  # the reference moves with the paste
        self.assertEqual({c["num_flag"] for c in d["cells"]}, {0})

    def test_whole_columns_and_rows(self):
        # Whole columns, whole rows and the whole sheet are cut to the
        # block Calc's own text flavour of the copy holds; the merged area
        # reaching below the content keeps its part inside.
        sh = docs["used"].Sheets.getByIndex(0)
        last_col = sh.Columns.Count - 1
        last_row = sh.Rows.Count - 1

        def name(c, r):
            return sh.getCellByPosition(c, r).AbsoluteName.split(".")[-1].replace("$", "")
        for case, area in (("columns-A-D", "A1:%s" % name(3, last_row)),
                           ("rows-2-9", "A2:%s" % name(last_col, 8)),
                           ("whole-sheet", "A1:%s" % name(last_col, last_row))):
            with self.subTest(case):
                d = dump("used", area, "both", shown=True)
                grid = calc_text_grid()
                self.same_table(case, d)
                self.assertEqual((d["rows"], d["cols"]), (len(grid), len(grid[0])))
                texts = [[c["text"] for c in d["cells"][r * d["cols"]:(r + 1) * d["cols"]]]
                         for r in range(d["rows"])]
                self.assertEqual(texts, grid)
                merged = d["cells"][1 * d["cols"] + 1]
                self.assertEqual((merged["mrg_pos"], merged["mrg_area"]), (1, [1, 1, 1, 2]))

    def test_empty_columns(self):
        # Whole columns without content: nothing to convert (message 23).
        sh = docs["used"].Sheets.getByIndex(0)
        last = sh.getCellByPosition(7, sh.Rows.Count - 1).AbsoluteName.split(".")[-1]
        d = dump("used", "E1:" + last.replace("$", ""), "range")
        self.assertEqual((d["rc"], d["msgs"], d["cells"]), (120, [23], []))

    def test_same_failure(self):
        # A merged area cut by the copy, a text the C locale cannot hold,
        # and both in one range: the first in cell order decides.
        for case, doc, area, lang in (
                ("merge-outside", "merges", "A1:C2", "C.UTF-8"),
                ("merge-outside-rows", "big", "A1:H6", "C.UTF-8"),
                ("bad-char", "content", "A1:B2", "C"),
                ("merge-first", "merges", "A1:C1", "C"),
                ("bad-char-first", "rich", "A1:B2", "C")):
            with self.subTest(case):
                want = dump(doc, area, "cell", lang)
                got = dump(doc, area, "range", lang)
                self.assertNotEqual(want["rc"], 0)
                self.assertEqual((got["rc"], got["pos"], got["msgs"]),
                                 (want["rc"], want["pos"], want["msgs"]))


if __name__ == "__main__":
    unittest.main(verbosity=2)
