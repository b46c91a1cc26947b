"""The HTML that tabvue-html puts on the clipboard, as a real browser shows
it, against what Calc shows for the same cells.

Formatted ranges are built in the suite's Calc, copied there and converted
with the shipped settings/TabvueHtml.ini in style mode and again in
attribute mode.  Each result is opened in a headless Chromium (through
chromedriver and selenium), and for every TD the browser's text, spans and
computed styles are set against the cell it stands for, read from Calc
over UNO: the truth comes from Calc, never from Tabvue.  All mismatches of
a mode are reported at once; the number of cells and properties compared
goes to standard error.

With TV_SCREENSHOT_DIR set, the browser's rendering of the style-mode
report table is saved there as browser-table.png.

One Calc and one browser serve the whole file; it runs in a network
namespace of its own, so nothing else can answer port 2083.
"""
import base64
import os
import re
import shutil
import sys
import tempfile
import unittest

import calcdriver
calcdriver.private_network()
import calcsheet                      # noqa: E402
import tvdriver                       # noqa: E402
from calcsheet import border          # noqa: E402
from selenium import webdriver        # noqa: E402
from selenium.webdriver.chrome.service import Service   # noqa: E402

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
CHROMIUM_FLAGS = ("--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--disable-quic", "--disable-dev-shm-usage",
                  "--window-size=1280,1024")
SHIPPED = os.path.join(tvdriver.SOURCE, "settings", "TabvueHtml.ini")

BLACK, RED, BLUE, GREEN = 0x000000, 0xFF0000, 0x0000FF, 0x00B050
PURPLE, ORANGE, CYAN, GREY = 0x7030A0, 0xED7D31, 0x00B0F0, 0x808080
THIN, THICK = 35, 88                  # line widths, 1/100 mm


def thin(color=BLACK):
    return border(THIN, color=color)


def thick(color=BLACK):
    return border(THICK, color=color)


def double(color=BLACK):
    return border(THIN, THIN, color=color)


def boxed(props, top=None, bottom=None, left=None, right=None):
    """props with the given lines added."""
    out = dict(props)
    for name, line in (("TopBorder", top), ("BottomBorder", bottom),
                       ("LeftBorder", left), ("RightBorder", right)):
        if line is not None:
            out[name] = line
    return out


THOUSANDS, YEN, PERCENT, DATE = "#,##0", "[$¥-411]#,##0", "0.0%", "YYYY/MM/DD"

# A common report: a merged title without any lines above a bordered
# table, a header row, number formats, a negative number, dates, a text
# where the numbers stand, and a row of sums.
HEAD = {"CharWeight": 150.0, "HoriJustify": "center", "CellBackColor": 0xDDEBF7}
SIDES_THIN = {"LeftBorder": thin(), "RightBorder": thin()}
SHEET_REPORT = {
    "cells": {
        "A1": ("2024年 上期 売上", {"CharWeight": 150.0, "HoriJustify": "center",
                                 "CharHeight": 14.0}),
        **{"%s2" % col: (text, boxed(HEAD, top=thin(), bottom=double(),
                                      left=thin(), right=thin()))
           for col, text in zip("ABCDEF", ("品名", "数量", "単価", "金額", "比率", "出荷日"))},
        "A3": ("りんご", SIDES_THIN), "A4": ("みかん", SIDES_THIN), "A5": ("返品", SIDES_THIN),
        "B3": ("1200", dict(SIDES_THIN, NumberFormat=THOUSANDS)),
        "B4": ("350", dict(SIDES_THIN, NumberFormat=THOUSANDS)),
        "B5": ("-40", dict(SIDES_THIN, NumberFormat=THOUSANDS)),
        "C3": ("120", dict(SIDES_THIN, NumberFormat=YEN)),
        "C4": ("40", dict(SIDES_THIN, NumberFormat=YEN)),
        "C5": ("120", dict(SIDES_THIN, NumberFormat=YEN)),
        "D3": ("=B3*C3", dict(SIDES_THIN, NumberFormat=YEN)),
        "D4": ("=B4*C4", dict(SIDES_THIN, NumberFormat=YEN)),
        "D5": ("=B5*C5", dict(SIDES_THIN, NumberFormat=YEN, CharColor=RED)),
        "E3": ("=D3/D$6", dict(SIDES_THIN, NumberFormat=PERCENT)),
        "E4": ("=D4/D$6", dict(SIDES_THIN, NumberFormat=PERCENT)),
        "E5": ("=D5/D$6", dict(SIDES_THIN, NumberFormat=PERCENT)),
        "F3": ("45383", dict(SIDES_THIN, NumberFormat=DATE)),
        "F4": ("45400", dict(SIDES_THIN, NumberFormat=DATE)),
        "F5": ("未定", dict(SIDES_THIN, HoriJustify="right")),
        "A6": ("合計", boxed({"CharWeight": 150.0}, top=thick(), bottom=double(),
                           left=thin(), right=thin())),
        "B6": ("=SUM(B3:B5)", boxed({"NumberFormat": THOUSANDS}, top=thick(),
                                    bottom=double(), left=thin(), right=thin())),
        "C6": (None, boxed({}, top=thick(), bottom=double(), left=thin(), right=thin())),
        "D6": ("=SUM(D3:D5)", boxed({"NumberFormat": YEN, "CharWeight": 150.0,
                                     "CellBackColor": 0xFFF2CC},
                                    top=thick(), bottom=double(), left=thin(), right=thin())),
        "E6": ("=SUM(E3:E5)", boxed({"NumberFormat": PERCENT}, top=thick(),
                                    bottom=double(), left=thin(), right=thin())),
        "F6": (None, boxed({}, top=thick(), bottom=double(), left=thin(), right=thin())),
    },
    "merges": ["A1:F1"],
}

# One look after another: merged areas over rows, over columns and over
# both; fonts, colours and explicit alignments; an error value, a
# boolean, texts that look like numbers, two lines, markup characters,
# runs of spaces and a character beyond 16 bits; lines of every kind and
# colour on some sides only, two of them meeting a different line on the
# neighbouring cell.
SHEET_LOOKS = {
    "cells": {
        "A1": ("縦結合", boxed({"HoriJustify": "center", "VertJustify": "center",
                             "CellBackColor": 0xFFFF00},
                            top=thick(RED), left=thick(RED), right=thick(RED),
                            bottom=thick(RED))),
        "B1": ("太字赤", boxed({"CharWeight": 150.0, "CharColor": 0xC00000,
                             "HoriJustify": "right"}, top=thin(BLUE))),
        "C1": ("=1/0", boxed({}, top=thin(BLUE))),
        "D1": ("=1=1", {"VertJustify": "bottom"}),
        "E1": ("'007", boxed({}, bottom=thin(GREEN))),
        "B2": ("斜体", {"CharPosture": "italic", "HoriJustify": "center"}),
        "C2": ("下線", {"CharUnderline": 1}),
        "D2": ("'1,200", {}),
        "E2": ("12", {"HoriJustify": "left", "CharUnderline": 1}),
        "B3": ("取消線", {"CharStrikeout": 1}),
        "C3": ("一行目\n二行目", {"VertJustify": "top"}),
        "D3": ("青地白字", {"CharColor": 0xFFFFFF, "CellBackColor": 0x1F4E79}),
        "E3": ("3.5", {"CharColor": 0x008000, "CellBackColor": 0xE2EFDA,
                       "CharWeight": 150.0, "CharPosture": "italic"}),
        "B4": ("A<B> & \"C\"", {}),
        "C4": ("  二つの  空白", {}),
        "D4": (None, {"CellBackColor": 0xFCE4D6}),
        "E4": ("=SUM(E2:E3)", {"CharUnderline": 1, "CharStrikeout": 1}),
        "A5": ("横結合", boxed({"HoriJustify": "center"}, top=double(PURPLE),
                            bottom=thin(PURPLE))),
        "D5": ("四角", boxed({"HoriJustify": "center", "CellBackColor": 0xDDEBF7},
                           top=thin(CYAN), left=thin(CYAN), right=thin(CYAN),
                           bottom=thin(CYAN))),
        "A6": ("𠮷野家", {"HoriJustify": "left"}),
        "B6": ("=1/3", boxed({"NumberFormat": "0.00"}, left=thick(ORANGE))),
        "C6": ("右", boxed({"HoriJustify": "right"}, right=double(GREEN), bottom=thin(GREY))),
    },
    "merges": ["A1:A4", "A5:C5", "D5:E6"],
}

SHEETS = (("report", SHEET_REPORT, "A1:F6"), ("looks", SHEET_LOOKS, "A1:E6"))

# ---------------------------------------------------------------------------
# Settings

# The comparison needs the texts as Calc shows them and every cell's own
# four lines.  A settings file that does not name these switches gets them
# in Param; one that has them is used as it stands.
NEEDED = ("shown_text", "cell_line_yn")


def param_of(text):
    """The Param section's keys and values; a value runs from the first
    non-space character after "=" to the line end, as the reader takes it."""
    out, section = {}, None
    for line in text.splitlines():
        if line.startswith("["):
            section = line[1:line.find("]")]
        elif section == "Param" and not line.startswith(";") and "=" in line:
            key, value = line.split("=", 1)
            out[key.strip()] = value.lstrip(" ")
    return out


def settings(mode):
    """The shipped settings, with the needed switches, in the given mode:
    style as shipped, attribute with htmlversion 4."""
    with open(SHIPPED, encoding="utf-8") as f:
        text = f.read()
    param = param_of(text)
    missing = "".join("%s=ON\n" % k for k in NEEDED if k not in param)
    text = re.sub(r"^\[Param\][^\n]*\n", lambda m: m.group(0) + missing, text, count=1,
                  flags=re.M)
    if mode == "attribute":
        text, n = re.subn(r"^htmlversion=.*$", "htmlversion=4", text, flags=re.M)
        if n == 0:
            text = re.sub(r"^\[Param\][^\n]*\n", lambda m: m.group(0) + "htmlversion=4\n",
                          text, count=1, flags=re.M)
    return text


# The properties compared besides text and spans, each with the Param
# switch that makes the writer write it; font size is left out.
SWITCH_OF = {"align": "cell_posh_yn", "valign": "cell_posv_yn", "bold": "font_bold_yn",
             "italic": "font_italic_yn", "underline": "font_underline_yn",
             "strike": "font_strikethrough_yn", "color": "font_color_yn",
             "background": "back_color_yn", "lines": "cell_line_yn"}


def compared(text):
    param = param_of(text)
    return {"text", "span"} | {p for p, key in SWITCH_OF.items() if param.get(key) == "ON"}


# ---------------------------------------------------------------------------
# Lines
#
# A line between two neighbouring cells is one line: Calc draws the
# stronger of the two cells' lines on that edge, and a browser collapsing
# borders resolves the two TDs' sides the same way.  So each unit edge of
# the grid gets one line or none from both neighbours, and a cell's side
# is the list of the edges along it, compared for whether a line is drawn
# and, where one is, its colour and whether it is double.  Lines are
# (width, double, colour): the wider one wins, a double line wins over a
# single one of the same width, and else the one of the upper or left
# cell.  A TD side "hidden" suppresses the edge's line.  Calc's widths are
# 1/100 mm, the browser's pixels; only the order within each matters.
# (In the browser's separated model both lines would be drawn side by
# side; they are taken as the one line of the same edge.)

HIDDEN = "hidden"


def resolve(lines):
    if HIDDEN in lines:
        return None
    best = None
    for line in lines:
        if line is not None and (best is None or line[:2] > best[:2]):
            best = line
    return best


def edge_lines(grid, rows, cols, line_of, outer=lambda side: None):
    """{edge: line or None} of every unit edge: ("h", r, c) above grid
    position r, c and ("v", r, c) left of it.  grid maps positions to
    boxes (a merged area is one box); line_of(box, side) is a box's line."""
    out = {}
    for r in range(rows + 1):
        for c in range(cols):
            a, b = grid.get((r - 1, c)), grid.get((r, c))
            if a is not None and a is b:
                continue                        # inside a merged area
            cand = [line_of(a, "bottom") if a is not None else None,
                    line_of(b, "top") if b is not None else None]
            cand += [outer("top")] if r == 0 else [outer("bottom")] if r == rows else []
            out[("h", r, c)] = resolve(cand)
    for r in range(rows):
        for c in range(cols + 1):
            a, b = grid.get((r, c - 1)), grid.get((r, c))
            if a is not None and a is b:
                continue
            cand = [line_of(a, "right") if a is not None else None,
                    line_of(b, "left") if b is not None else None]
            cand += [outer("left")] if c == 0 else [outer("right")] if c == cols else []
            out[("v", r, c)] = resolve(cand)
    return out


def side_edges(area, side):
    r0, c0, r1, c1 = area
    if side == "top":
        return [("h", r0, c) for c in range(c0, c1 + 1)]
    if side == "bottom":
        return [("h", r1 + 1, c) for c in range(c0, c1 + 1)]
    if side == "left":
        return [("v", r, c0) for r in range(r0, r1 + 1)]
    return [("v", r, c1 + 1) for r in range(r0, r1 + 1)]


SIDES = ("top", "right", "bottom", "left")

# ---------------------------------------------------------------------------
# Calc's view


def hex_color(v):
    return "#%06x" % (v & 0xFFFFFF)


def calc_line(b):
    width = b.OuterLineWidth + b.InnerLineWidth
    if width <= 0:
        return None
    return (width + b.LineDistance, b.OuterLineWidth > 0 and b.InnerLineWidth > 0,
            hex_color(b.Color))


ALIGN = {"LEFT": "left", "CENTER": "center", "RIGHT": "right"}
VALIGN = {1: "top", 2: "middle", 3: "bottom"}     # standard: not compared


def calc_view(doc, area):
    """Every box of the area (a cell, or a merged area from its anchor) as
    Calc shows it, read over UNO; and the grid of positions to boxes."""
    sh = doc.Sheets.getByIndex(0)
    a = sh.getCellRangeByName(area).RangeAddress
    rows, cols = a.EndRow - a.StartRow + 1, a.EndColumn - a.StartColumn + 1
    grid, boxes = {}, []
    for r in range(rows):
        for c in range(cols):
            if (r, c) in grid:
                continue
            cell = sh.getCellByPosition(a.StartColumn + c, a.StartRow + r)
            cur = sh.createCursorByRange(cell)
            cur.collapseToMergedArea()
            m = cur.RangeAddress
            box = calc_cell(cell)
            box["area"] = (r, c, m.EndRow - a.StartRow, m.EndColumn - a.StartColumn)
            box["name"] = "%s%d" % (chr(ord("A") + a.StartColumn + c), a.StartRow + r + 1)
            for rr in range(r, box["area"][2] + 1):
                for cc in range(c, box["area"][3] + 1):
                    grid[(rr, cc)] = box
            boxes.append(box)
    return boxes, grid, rows, cols


def calc_cell(cell):
    kind = cell.getType().value
    number = kind == "VALUE" or (kind == "FORMULA" and cell.FormulaResultType2 == 1)
    hori = cell.HoriJustify.value
    color = cell.CharColor
    back = cell.CellBackColor
    return {
        "text": cell.getString(),
        # Standard alignment: numbers right, everything else left.
        "align": ALIGN.get(hori, "right" if number and hori == "STANDARD" else "left"),
        "valign": VALIGN.get(cell.VertJustify),
        "bold": cell.CharWeight >= 150.0,
        "italic": cell.CharPosture.value in ("ITALIC", "OBLIQUE"),
        "underline": cell.CharUnderline != 0,
        "strike": cell.CharStrikeout not in (0, 3),          # NONE, DONTKNOW
        "color": "#000000" if color == -1 else hex_color(color),   # automatic: black
        "background": "#ffffff" if back == -1 else hex_color(back),  # none: white
        "lines": {"top": calc_line(cell.TopBorder), "bottom": calc_line(cell.BottomBorder),
                  "left": calc_line(cell.LeftBorder), "right": calc_line(cell.RightBorder)},
    }


# ---------------------------------------------------------------------------
# The browser's view

# Everything is read in one call.  Font properties come from the element
# that holds the cell's first text; the alignment from the block that
# lays that text out: text-align only acts on block containers, and the
# writer puts ALIGN on a P inside the TD (whose own text-align stays the
# inherited "start"), so the nearest ancestor of the text that is not
# inline decides where the line sits.  Text decorations are not
# inherited but drawn through descendants, so the text carries those of
# every element from it up to the TD.  The background is the first one
# that is not transparent from the text (or the empty TD) outwards.
READ_TABLE = r"""
const table = document.querySelector('table');
if (!table) return null;
const clear = c => c === 'transparent' || /^rgba\(.*,\s*0\)$/.test(c);
const side = (cs, s) => [cs.getPropertyValue('border-' + s + '-style'),
                         parseFloat(cs.getPropertyValue('border-' + s + '-width')) || 0,
                         cs.getPropertyValue('border-' + s + '-color')];
const sides = cs => ({top: side(cs, 'top'), right: side(cs, 'right'),
                      bottom: side(cs, 'bottom'), left: side(cs, 'left')});
function holder(td) {
  const w = document.createTreeWalker(td, NodeFilter.SHOW_TEXT);
  for (let n = w.nextNode(); n; n = w.nextNode())
    if (/[^ \t\n\r]/.test(n.data)) return n.parentElement;
  return null;
}
const rows = [];
for (const tr of table.rows) {
  const cells = [];
  for (const td of tr.cells) {
    const cs = getComputedStyle(td), h = holder(td);
    const cell = {text: td.innerText, colspan: td.colSpan, rowspan: td.rowSpan,
                  valign: cs.verticalAlign, sides: sides(cs), has_text: !!h};
    if (h) {
      const hs = getComputedStyle(h);
      let b = h;
      while (b !== td && ['inline', 'contents'].includes(getComputedStyle(b).display))
        b = b.parentElement;
      cell.align = getComputedStyle(b).textAlign;
      cell.weight = hs.fontWeight;
      cell.style = hs.fontStyle;
      cell.color = hs.color;
      const deco = new Set();
      for (let e = h; e; e = e.parentElement) {
        for (const t of getComputedStyle(e).textDecorationLine.split(' '))
          if (t !== 'none') deco.add(t);
        if (e === td) break;
      }
      cell.deco = [...deco];
    }
    cell.background = 'transparent';
    for (let e = h || td; e; e = e.parentElement) {
      const bg = getComputedStyle(e).backgroundColor;
      if (!clear(bg)) { cell.background = bg; break; }
    }
    cells.push(cell);
  }
  rows.push(cells);
}
const ts = getComputedStyle(table);
return {rows: rows, collapse: ts.borderCollapse, sides: sides(ts)};
"""

ALIGN_CSS = {"left": "left", "start": "left", "-webkit-left": "left", "justify": "left",
             "right": "right", "end": "right", "-webkit-right": "right",
             "center": "center", "-webkit-center": "center"}


def css_color(s):
    """#rrggbb of a computed colour; None when transparent."""
    m = re.match(r"rgba?\((\d+),\s*(\d+),\s*(\d+)(?:,\s*([\d.]+))?\)$", s or "")
    if not m:
        return None if s == "transparent" else s
    if m.group(4) is not None and float(m.group(4)) == 0:
        return None
    return "#%02x%02x%02x" % tuple(int(m.group(i)) for i in (1, 2, 3))


def css_line(side):
    style, width, color = side
    if style == "hidden":
        return HIDDEN
    if style == "none" or width <= 0:
        return None
    return (width, style == "double", css_color(color))


def browser_view(table):
    """The TDs placed on the grid: each at the first free position of its
    row, covering its spans; returns ({anchor position: TD}, grid, rows,
    cols)."""
    grid, at = {}, {}
    for r, tds in enumerate(table["rows"]):
        c = 0
        for td in tds:
            while (r, c) in grid:
                c += 1
            at[(r, c)] = td
            for rr in range(r, r + max(td["rowspan"], 1)):
                for cc in range(c, c + max(td["colspan"], 1)):
                    grid[(rr, cc)] = td
            c += max(td["colspan"], 1)
    rows = max([p[0] + 1 for p in grid] + [len(table["rows"])])
    cols = max([p[1] + 1 for p in grid] + [0])
    return at, grid, rows, cols


def browser_props(td):
    text = td["text"].replace("\u00a0", " ")      # spaces are written as &nbsp;
    out = {"text": text, "span": (td["colspan"], td["rowspan"]),
           "valign": td["valign"], "background": css_color(td["background"]) or "#ffffff"}
    if td["has_text"]:
        out.update({"align": ALIGN_CSS.get(td["align"], td["align"]),
                    "bold": int(td["weight"]) >= 600,
                    "italic": td["style"] != "normal",
                    "underline": "underline" in td["deco"],
                    "strike": "line-through" in td["deco"],
                    "color": css_color(td["color"])})
    return out


def shown(values):
    return values[0] if len(set(values)) == 1 else tuple(values)


def compare(boxes, grid, rows, cols, table, props):
    """Mismatches (cell, property, browser, Calc) of every box against
    the TD at its anchor's position, and the number of properties
    compared."""
    at, bgrid, brows, bcols = browser_view(table)
    bad, count = [], 0
    if (brows, bcols) != (rows, cols):
        bad.append(("table", "rows x columns", (brows, bcols), (rows, cols)))
    calc_edges = edge_lines(grid, rows, cols, lambda b, s: b["lines"][s])
    outer = (lambda s: css_line(table["sides"][s])) if table["collapse"] == "collapse" \
        else (lambda s: None)
    web_edges = edge_lines(bgrid, rows, cols, lambda td, s: css_line(td["sides"][s]), outer)
    anchors = {b["area"][:2] for b in boxes}
    for pos in sorted(set(at) - anchors):
        bad.append(("row %d col %d" % (pos[0] + 1, pos[1] + 1), "extra cell",
                    at[pos]["text"], None))
    for box in boxes:
        r0, c0, r1, c1 = box["area"]
        td = at.get((r0, c0))
        if td is None:
            bad.append((box["name"], "cell", None, box["text"]))
            continue
        web = browser_props(td)
        want = dict(box, span=(c1 - c0 + 1, r1 - r0 + 1))
        # Alignment, font and text colour of an empty cell show nothing.
        # Standard vertical alignment is left to the browser's default and
        # not compared; top, centre and bottom are.
        names = ["text", "span", "background"]
        if box["text"]:
            names += ["align", "bold", "italic", "underline", "strike", "color"]
        if box["valign"] is not None:
            names.append("valign")
        for name in names:
            if name not in props:
                continue
            count += 1
            if web.get(name) != want[name]:
                bad.append((box["name"], name, web.get(name), want[name]))
        if "lines" not in props:
            continue
        for side in SIDES:
            edges = side_edges(box["area"], side)
            w = [web_edges.get(e) for e in edges]
            k = [calc_edges.get(e) for e in edges]
            count += 1
            if [x is not None for x in w] != [x is not None for x in k]:
                bad.append((box["name"], "line " + side, shown([x is not None for x in w]),
                            shown([x is not None for x in k])))
                continue
            if all(x is None for x in k):
                continue
            for what, pick in (("colour", lambda x: x[2]),
                               ("kind", lambda x: "double" if x[1] else "single")):
                count += 1
                wv = [pick(x) if x else None for x in w]
                kv = [pick(x) if x else None for x in k]
                if wv != kv:
                    bad.append((box["name"], "line %s %s" % (side, what), shown(wv), shown(kv)))
    return bad, count


# ---------------------------------------------------------------------------
# The browser


def browser_orphans():
    return {pid: n for pid, n in calcdriver.children().items() if n.startswith("chrom")}


def converter_orphans():
    """Processes a conversion left behind (the browser's own are not)."""
    return {pid: n for pid, n in calc.orphans().items() if not n.startswith("chrom")}


class Browser:
    """A headless Chromium under chromedriver, profile and pages in a
    temporary folder of its own."""

    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="tvbrowser-")
        self.driver = None
        opts = webdriver.ChromeOptions()
        opts.binary_location = CHROMIUM
        for flag in CHROMIUM_FLAGS + ("--user-data-dir=" + os.path.join(self.tmp, "profile"),):
            opts.add_argument(flag)
        env = dict(os.environ, HOME=self.tmp)
        env.pop("DISPLAY", None)
        self.service = Service(CHROMEDRIVER, env=env, log_path=os.devnull)
        try:
            self.driver = webdriver.Chrome(service=self.service, options=opts)
            self.driver.set_page_load_timeout(30)
            self.driver.set_script_timeout(30)
        except Exception:
            self.close()
            raise
        self.pages = 0

    @property
    def pid(self):
        p = getattr(self.service, "process", None)
        return p.pid if p is not None else None

    def open(self, markup):
        """Show the markup in a minimal UTF-8 page; return what READ_TABLE reads."""
        self.pages += 1
        page = os.path.join(self.tmp, "page%d.html" % self.pages)
        with open(page, "w", encoding="utf-8") as f:
            f.write('<!DOCTYPE html><meta charset="utf-8">\n' + markup)
        self.driver.get("file://" + page)
        return self.driver.execute_script(READ_TABLE)

    def table_png(self, path, margin=3):
        """The table as the browser draws it, cropped to it.  Collapsed
        outer lines lie half outside the table's box, so the crop keeps a
        few pixels around it."""
        r = self.driver.execute_script(
            "const r = document.querySelector('table').getBoundingClientRect();"
            "return [r.left + scrollX, r.top + scrollY, r.width, r.height];")
        clip = {"x": max(r[0] - margin, 0), "y": max(r[1] - margin, 0),
                "width": r[2] + 2 * margin, "height": r[3] + 2 * margin, "scale": 1}
        shot = self.driver.execute_cdp_cmd("Page.captureScreenshot",
                                           {"format": "png", "clip": clip,
                                            "captureBeyondViewport": True})
        with open(path, "wb") as f:
            f.write(base64.b64decode(shot["data"]))

    def close(self):
        if self.driver is not None:
            try:
                self.driver.quit()
            except Exception:
                pass
            self.driver = None
        try:
            self.service.stop()
        except Exception:
            pass
        # Browser processes outliving the driver (its crash handlers detach
        # at start) come to us, the subreaper: a moment, then end them by PID.
        try:
            tvdriver.wait_until(lambda: not browser_orphans(), 5, 0.1, "browser to end")
        except TimeoutError:
            for pid in browser_orphans():
                try:
                    os.kill(pid, 9)
                    os.waitpid(pid, 0)
                except (ProcessLookupError, ChildProcessError):
                    pass
        shutil.rmtree(self.tmp, ignore_errors=True)


# ---------------------------------------------------------------------------

session = calc = browser = None
docs = {}


def setUpModule():
    global session, calc, browser
    try:
        session = tvdriver.Session()
        calc = calcdriver.Calc(session)
        calc.listen()
        calc.reap()
        for name, sheet, _ in SHEETS:
            docs[name] = calc.office.new_doc()
            calcsheet.build(docs[name], sheet)
        calc.own_docs = calc.office.document_count()
        browser = Browser()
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


class InBrowser(unittest.TestCase):
    """Every cell of each range, in the browser against Calc."""

    def convert(self, name, area, text):
        calcsheet.copy(calc.office, docs[name], area)
        msgs, markup, rc = calc.convert("tabvue-html", text)
        self.assertEqual((len(msgs), rc), (1, 0), "messages %s" % msgs)
        self.assertIsNotNone(markup)
        self.assertEqual(calc.office.document_count(), calc.own_docs)   # scratch closed
        self.assertEqual(converter_orphans(), {})
        return markup

    def check_mode(self, mode):
        text = settings(mode)
        props = compared(text)
        self.assertEqual(param_of(text)["htmlversion"].startswith("5"), mode == "style")
        bad, cells, count = [], 0, 0
        for name, _, area in SHEETS:
            markup = self.convert(name, area, text)
            self.assertEqual("<style" in markup, mode == "style", markup[:300])
            table = browser.open(markup)
            self.assertIsNotNone(table, "no table in the page:\n" + markup)
            boxes, grid, rows, cols = calc_view(docs[name], area)
            got, n = compare(boxes, grid, rows, cols, table, props)
            bad += [(name,) + b for b in got]
            cells += len(boxes)
            count += n
            shots = os.environ.get("TV_SCREENSHOT_DIR")
            if shots and mode == "style" and name == "report":
                os.makedirs(shots, exist_ok=True)
                browser.table_png(os.path.join(shots, "browser-table.png"))
        print("\n%s mode: %d cells, %d properties compared (%s)"
              % (mode, cells, count, ", ".join(sorted(props))), file=sys.stderr)
        self.assertEqual(bad, [], "%d mismatches (sheet, cell, property, browser, Calc):\n%s"
                         % (len(bad), "\n".join("  %s %s %s: browser %r, Calc %r" % b
                                                for b in bad)))

    def test_style_mode(self):
        self.check_mode("style")

    def test_attribute_mode(self):
        self.check_mode("attribute")


if __name__ == "__main__":
    unittest.main(verbosity=2)
