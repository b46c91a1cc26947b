"""The colours Calc paints over a cell's own, with shown_text on: number
formats with a colour and conditional formats, built in a real Calc.

One sheet holds every kind: number formats with a colour for negatives,
for the text section, by palette number and under a condition; conditional
formats with constant operands, a formula with relative references,
between, a date condition, two entries of which the second holds, a style
with every font attribute; a colour scale, a data bar and a date
condition other than today (written into the saved file, as the API
cannot set them); and broken ones (a reference outside the copy, to
another sheet, an unknown style, an invalid formula, an operator that
looks at the whole range).  The truth is Calc's: its styles' colours and
its own number formatter's colour for each value, never Tabvue's.

The capture dump tool's table is checked cell by cell (both readings
agree, and without shown_text nothing changes); the HTML of tabvue-html
is shown in a headless Chromium and the markup of tabvue-wiki rendered
by MediaWiki's parser and the PukiWiki reader (the dialects whose
shipped files write colours), each cell's text colour and background set
against Calc's.
"""
import json
import os
import subprocess
import sys
import unittest
import zipfile

import calcdriver
calcdriver.private_network()
import calcsheet                      # noqa: E402
import tvdriver                       # noqa: E402
import uno                            # noqa: E402
import test_browser                   # noqa: E402
import test_wiki_engines              # noqa: E402

DUMP = os.path.join(tvdriver.TESTBIN, "tv-capturedump")
AREA = "A1:F8"
WHITE = 0xFFFFFF

# Number format codes, by name.
FMT = {"neg_red": "#,##0;[RED]-#,##0", "text_blue": "0;[RED]-0;0;[BLUE]@",
       "palette": "[COLOR12]0.0", "cond_green": "[>100][GREEN]0;[<0][RED]-0;0",
       "date": "YYYY/MM/DD", "neg_blue": "0;[BLUE]-0"}

# A style of our own with every attribute a condition can bring.
FANCY = {"CharColor": 0x0000FF, "CellBackColor": 0xFFFF00, "CharWeight": 150.0,
         "CharUnderline": 1, "CharStrikeout": 1}

# address: (content, number format name or None, own properties)
CELLS = {
    # Row 1: number formats with a colour.
    "A1": ("-1200", "neg_red", {}), "B1": ("1200", "neg_red", {"CharColor": 0x00AA00}),
    "C1": ("abc", "text_blue", {}), "D1": ("5", "palette", {}),
    "E1": ("150", "cond_green", {}), "F1": ("50", "cond_green", {}),
    # Row 2: cell value below 100 Bad, from 120 Good; one with its own red
    # number format colour over the Bad background.
    "A2": ("50", None, {}), "B2": ("90", None, {}), "C2": ("130", None, {}),
    "D2": ("100", None, {}), "E2": ("-5", "neg_blue", {}), "F2": ("125", None, {}),
    # Row 3: formula with relative references: the cell above is larger.
    "A3": ("10", None, {}), "B3": ("200", None, {"CellBackColor": 0xDDDDDD}),
    "C3": ("100", None, {}), "D3": ("=C3*2", None, {}), "E3": ("", None, {}),
    "F3": ("x", None, {}),
    # Row 4: between 8 and 16, and a Fancy one on a text.
    "A4": ("5", None, {}), "B4": ("8", None, {}), "C4": ("16", None, {}),
    "D4": ("17", None, {}), "E4": ("Tabvue", None, {}), "F4": ("Calc", None, {}),
    # Row 5: dates: today, ten days ago, yesterday (two date conditions).
    "A5": ("=TODAY()", "date", {}), "B5": ("=TODAY()-10", "date", {}),
    "C5": ("=TODAY()-1", "date", {}), "D5": ("1", None, {}), "E5": ("2", None, {}),
    "F5": ("3", None, {}),
    # Row 6: two entries: above 50 Bad, above 10 Good.
    "A6": ("3", None, {}), "B6": ("30", None, {}), "C6": ("60", None, {}),
    # Row 7: broken formats, each on its own cell.
    "A7": ("1", None, {}), "B7": ("1", None, {}), "C7": ("1", None, {}),
    "D7": ("1", None, {}), "E7": ("1", None, {}), "F7": ("1", None, {}),
    # Row 8: a colour scale, a data bar (written into the file).
    "A8": ("1", None, {}), "B8": ("2", None, {}), "C8": ("3", None, {}),
    "D8": ("4", None, {}), "E8": ("5", None, {}), "F8": ("6", None, {}),
    # Outside the copy: what the broken references reach.  Calc sees 1
    # there, the copy an empty cell, so a condition evaluated on the copy
    # would hold where Calc's does not.
    "Z99": ("1", None, {}), "F9": ("1", None, {}),
}

LESS, GREATER, GREATER_EQUAL, BETWEEN, DUPLICATE, EXPRESSION = 1, 2, 4, 6, 8, 24
CONDITION, DATE = 0, 4

# (range, [(entry type, properties)]), in the order they are made.
CONDS = [
    ("A2:F2", [(CONDITION, {"Operator": LESS, "Formula1": "100", "StyleName": "Bad"}),
               (CONDITION, {"Operator": GREATER_EQUAL, "Formula1": "120",
                            "StyleName": "Good"})]),
    ("B3:D3", [(CONDITION, {"Operator": EXPRESSION, "Formula1": "B3>A3",
                            "StyleName": "Good"})]),
    ("A4:D4", [(CONDITION, {"Operator": BETWEEN, "Formula1": "8", "Formula2": "$C$3/100+15",
                            "StyleName": "Bad"})]),
    ("E4", [(CONDITION, {"Operator": EXPRESSION, "Formula1": "LEN(E4)>3",
                         "StyleName": "Fancy"})]),
    ("A5:B5", [(DATE, {"StyleName": "Good"})]),          # today: the API's default
    ("A6:C6", [(CONDITION, {"Operator": GREATER, "Formula1": "50", "StyleName": "Bad"}),
               (CONDITION, {"Operator": GREATER, "Formula1": "10", "StyleName": "Good"})]),
    ("A7", [(CONDITION, {"Operator": EXPRESSION, "Formula1": "$Z$99<>1", "StyleName": "Bad"})]),
    ("B7", [(CONDITION, {"Operator": EXPRESSION, "Formula1": "$Sheet2.A1<>1",
                         "StyleName": "Bad"})]),
    ("C7", [(CONDITION, {"Operator": GREATER, "Formula1": "0", "StyleName": "NoSuchStyle"})]),
    ("D7", [(CONDITION, {"Operator": EXPRESSION, "Formula1": "1+*2", "StyleName": "Bad"})]),
    ("E7:F7", [(CONDITION, {"Operator": DUPLICATE, "StyleName": "Bad"})]),
    ("F4", [(CONDITION, {"Operator": EXPRESSION, "Formula1": "F9<>1", "StyleName": "Bad"})]),
]

# Written into the saved file's content.xml: what the API cannot make.
FILE_CONDS = (
    '<calcext:conditional-format calcext:target-range-address="Sheet1.C5:Sheet1.C5">'
    '<calcext:date-is calcext:style="Bad" calcext:date="yesterday"/>'
    '</calcext:conditional-format>'
    '<calcext:conditional-format calcext:target-range-address="Sheet1.A8:Sheet1.C8">'
    '<calcext:color-scale>'
    '<calcext:color-scale-entry calcext:value="0" calcext:type="minimum" calcext:color="#ff0000"/>'
    '<calcext:color-scale-entry calcext:value="0" calcext:type="maximum" calcext:color="#00ff00"/>'
    '</calcext:color-scale></calcext:conditional-format>'
    '<calcext:conditional-format calcext:target-range-address="Sheet1.D8:Sheet1.F8">'
    '<calcext:data-bar calcext:max-length="100" calcext:negative-color="#ff0000" '
    'calcext:positive-color="#2a6099" calcext:axis-color="#000000">'
    '<calcext:formatting-entry calcext:value="0" calcext:type="auto-minimum"/>'
    '<calcext:formatting-entry calcext:value="0" calcext:type="auto-maximum"/>'
    '</calcext:data-bar></calcext:conditional-format>')

# What Calc shows: the style (or None) each cell takes from its
# conditional format; cells not named keep their own look.
STYLED = {"A2": "Bad", "B2": "Bad", "C2": "Good", "E2": "Bad", "F2": "Good",
          "B3": "Good", "D3": "Good", "B4": "Bad", "C4": "Bad", "E4": "Fancy",
          "A5": "Good", "C5": "Bad", "B6": "Good", "C6": "Bad"}
# Cells whose format Tabvue leaves as captured (Calc may paint them).
KEPT = {"A7", "B7", "C7", "D7", "E7", "F7", "F4", "A8", "B8", "C8", "D8", "E8", "F8"}


def add_cond(doc, sh, area, entries):
    ranges = doc.createInstance("com.sun.star.sheet.SheetCellRanges")
    ranges.addRangeAddress(sh.getCellRangeByName(area).RangeAddress, False)
    cfs = sh.ConditionalFormats
    cfs.createByRange(ranges)
    cf = cfs.getConditionalFormats()[-1]
    for i, (kind, props) in enumerate(entries):
        cf.createEntry(kind, i)
        e = cf.getByIndex(i)
        for name, value in props.items():
            e.setPropertyValue(name, value)


def file_conds(path):
    """Add FILE_CONDS to the conditional formats of the saved file."""
    with zipfile.ZipFile(path) as z:
        items = [(i, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(path, "w") as w:
        for info, data in items:
            if info.filename == "content.xml":
                data = data.decode("utf-8").replace(
                    "</calcext:conditional-formats>",
                    FILE_CONDS + "</calcext:conditional-formats>", 1).encode("utf-8")
            w.writestr(info, data)


def build(office, folder):
    """The sheet, saved, given the file's formats and opened again."""
    doc = office.new_doc()
    fancy = doc.createInstance("com.sun.star.style.CellStyle")
    doc.StyleFamilies.getByName("CellStyles").insertByName("Fancy", fancy)
    fancy.CharPosture = uno.Enum("com.sun.star.awt.FontSlant", "ITALIC")
    for name, value in FANCY.items():
        fancy.setPropertyValue(name, value)
    doc.Sheets.insertNewByName("Sheet2", 1)
    doc.Sheets.getByIndex(1).getCellRangeByName("A1").setValue(1)
    sh = doc.Sheets.getByIndex(0)
    for addr, (content, fmt, props) in CELLS.items():
        cell = sh.getCellRangeByName(addr)
        cell.setFormula(content)
        if fmt:
            cell.NumberFormat = calcsheet.format_key(doc, FMT[fmt])
        for name, value in props.items():
            cell.setPropertyValue(name, value)
    for area, entries in CONDS:
        add_cond(doc, sh, area, entries)
    path = os.path.join(folder, "colors.ods")
    calcsheet.save(doc, path)
    doc.close(False)
    file_conds(path)
    return office.open_doc(path)


def truth(office, doc, styled):
    """Every cell of AREA as Calc shows it: {address: (text colour,
    background, bold, italic, underline, strike)}; text colour 0 for
    automatic, background 0xFFFFFF for none.  styled names the style
    each cell takes from its conditional format."""
    sh = doc.Sheets.getByIndex(0)
    styles = doc.StyleFamilies.getByName("CellStyles")
    fmt = office.ctx.ServiceManager.createInstanceWithContext(
        "com.sun.star.util.NumberFormatter", office.ctx)
    fmt.attachNumberFormatsSupplier(doc)
    out = {}
    a = sh.getCellRangeByName(AREA).RangeAddress
    for r in range(a.StartRow, a.EndRow + 1):
        for c in range(a.StartColumn, a.EndColumn + 1):
            cell = sh.getCellByPosition(c, r)
            name = cell.AbsoluteName.split(".")[-1].replace("$", "")
            src = styles.getByName(styled[name]) if name in styled else cell
            look = [src.CharColor, src.CellBackColor, src.CharWeight >= 150.0,
                    src.CharPosture.value == "ITALIC", src.CharUnderline != 0,
                    src.CharStrikeout not in (0, 3)]
            look[0] = 0 if look[0] == -1 else look[0]
            look[1] = WHITE if look[1] == -1 else look[1]
            text = cell.getType().value == "TEXT" or (
                cell.getType().value == "FORMULA" and cell.FormulaResultType2 != 1)
            own = (fmt.queryColorForString(cell.NumberFormat, cell.getString(), -2) if text
                   else fmt.queryColorForNumber(cell.NumberFormat, cell.getValue(), -2))
            if own != -2 and cell.getString():
                look[0] = own & 0xFFFFFF
            out[name] = tuple(look)
    return out


def build_hidden(office):
    """Nine numbers in A1:C3 under one condition (above 4: Bad), with
    column B and row 2 hidden."""
    d = office.new_doc()
    sh = d.Sheets.getByIndex(0)
    sh.getCellRangeByName("A1:C3").setDataArray(((1, 2, 3), (4, 5, 6), (7, 8, 9)))
    add_cond(d, sh, "A1:C3", [(CONDITION, {"Operator": GREATER, "Formula1": "4",
                                           "StyleName": "Bad"})])
    sh.getCellRangeByName("B1").Columns.IsVisible = False
    sh.getCellRangeByName("A2").Rows.IsVisible = False
    return d


session = calc = None
doc = hidden = None
want = {}          # what Tabvue must show for each cell
text_of = {}       # the text Calc shows in each cell


def setUpModule():
    global session, calc, doc, hidden, want
    session = tvdriver.Session()
    try:
        calc = calcdriver.Calc(session)
        calc.listen()
        calc.reap()
        doc = build(calc.office, session.tmp)
        hidden = build_hidden(calc.office)
        want = truth(calc.office, doc, STYLED)
        own = truth(calc.office, doc, {})
        want.update({n: own[n] for n in KEPT})
        sh = doc.Sheets.getByIndex(0)
        text_of.update({n: sh.getCellRangeByName(n).getString() for n in want})
        calc.own_docs = calc.office.document_count()
        calc.reap()                   # helpers Calc ran while opening the file
    except Exception:
        tearDownModule()
        raise


def tearDownModule():
    if calc is not None:
        calc.close()
    if session is not None:
        session.close()


def dump(way, shown=True, source=None, area=AREA):
    calcsheet.copy(calc.office, source or doc, area)
    env = dict(calc.env, LANG="C.UTF-8", LC_ALL="C.UTF-8",
               LD_LIBRARY_PATH=tvdriver.LO_PROGRAM)
    p = session.spawn([DUMP, way] + (["shown"] if shown else []), env=env,
                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = p.communicate(timeout=120)
    if p.returncode != 0 or not out:
        raise RuntimeError("dump ended with %s: %s" % (p.returncode, err[-500:]))
    d = json.loads(out.decode("utf-8"))
    if d["rc"] != 0:
        raise RuntimeError("capture failed: %s" % d["msgs"])
    names = ["%s%d" % (chr(ord("A") + i % d["cols"]), i // d["cols"] + 1)
             for i in range(len(d["cells"]))]
    return d, dict(zip(names, d["cells"]))


def look_of(c):
    return (c["font_color"], c["back_color"], bool(c["font_bold"]), bool(c["font_italic"]),
            c["font_underline"] != 0, c["font_strikethrough"] != 0)


class Capture(unittest.TestCase):
    maxDiff = None

    def test_colours_as_calc_shows(self):
        _, cells = dump("range")
        bad = ["%s: captured %r, Calc %r" % (n, look_of(cells[n]), want[n])
               for n in sorted(want) if n not in KEPT and look_of(cells[n]) != want[n]]
        self.assertEqual(bad, [])

    def test_unsound_formats_keep_the_cells_own_look(self):
        # The cell's own look: what the capture without shown_text reads.
        _, plain = dump("range", shown=False)
        _, cells = dump("range")
        for n in sorted(KEPT):
            with self.subTest(n):
                self.assertEqual(look_of(cells[n]), look_of(plain[n]))

    def test_off_reads_only_the_own_look(self):
        _, plain = dump("range", shown=False)
        for n, (content, fmt, props) in CELLS.items():
            if n in plain:
                with self.subTest(n):
                    self.assertEqual(plain[n]["font_color"], props.get("CharColor", 0))
                    self.assertEqual(plain[n]["back_color"], props.get("CellBackColor", WHITE))

    def test_hidden_lines(self):
        # Whether the copy keeps the hidden row and column or leaves them
        # out, every cell captured has the look its own number gives it.
        styles = hidden.StyleFamilies.getByName("CellStyles")
        bad = styles.getByName("Bad")
        d, _ = dump("range", source=hidden, area="A1:C3")
        for c in d["cells"]:
            with self.subTest(c["text"]):
                look = (bad.CharColor, bad.CellBackColor) if int(c["text"]) > 4 else (0, WHITE)
                self.assertEqual((c["font_color"], c["back_color"]), look)

    def test_both_readings_agree(self):
        d, _ = dump("both")
        self.assertEqual(d["cells"], d["ref"])
        self.assertEqual(calc.office.document_count(), calc.own_docs)   # scratch closed


def hex_color(v):
    return "#%06x" % v


def position(name):
    return int(name[1:]) - 1, ord(name[0]) - ord("A")


class Judges(unittest.TestCase):
    """The converters' markup as a browser and the wiki engines show it:
    every cell's text colour (where it has text) and background against
    what Calc shows."""

    def convert(self, program, text):
        calcsheet.copy(calc.office, doc, AREA)
        msgs, markup, rc = calc.convert(program, text)
        self.assertEqual(rc, 0, "messages %s" % msgs)
        self.assertIn(msgs[-1:], ([0], [1]), "messages %s" % msgs)
        self.assertEqual(calc.office.document_count(), calc.own_docs)   # scratch closed
        return markup

    def mismatches(self, where, cell_at):
        """(where, cell, property, shown, Calc) for every difference;
        cell_at(row, column) gives the shown cell's color and background."""
        bad = []
        for name in sorted(want):
            color, back = cell_at(*position(name))
            checks = [("background", back, hex_color(want[name][1]))]
            if text_of[name]:
                checks.append(("color", color, hex_color(want[name][0])))
            bad += [(where, name, what, got, truth_) for what, got, truth_ in checks
                    if got != truth_]
        return bad

    def test_browser(self):
        browser = test_browser.Browser()
        calc.known.add(browser.pid)
        bad = []
        try:
            for mode in ("style", "attribute"):
                table = browser.open(self.convert("tabvue-html", test_browser.settings(mode)))
                at = test_browser.browser_view(table)[0]
                props = {p: test_browser.browser_props(td) for p, td in at.items()}
                bad += self.mismatches(mode, lambda r, c: (props[(r, c)].get("color"),
                                                           props[(r, c)]["background"]))
        finally:
            browser.close()
        self.assertEqual(bad, [], "\n".join("  %s %s %s: browser %r, Calc %r" % b for b in bad))

    def test_wiki_engines(self):
        engines = test_wiki_engines.Engines()
        bad = []
        try:
            for dialect in ("mediawiki", "pukiwiki"):
                markup = self.convert("tabvue-wiki", test_wiki_engines.settings(dialect))
                page = engines.render(dialect, markup)
                at = test_wiki_engines.place(test_wiki_engines.table_of(page))[0]
                bad += self.mismatches(dialect, lambda r, c: (at[(r, c)]["color"],
                                                              at[(r, c)]["background"]))
        finally:
            engines.close()
        self.assertEqual(bad, [], "\n".join("  %s %s %s: engine %r, Calc %r" % b for b in bad))


if __name__ == "__main__":
    unittest.main(verbosity=2)
