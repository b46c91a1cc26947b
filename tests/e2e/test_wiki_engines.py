"""The Wiki tables that tabvue-wiki puts on the clipboard, rendered by
each dialect's own engine, against what Calc shows for the same cells.

Ranges are built in the suite's Calc (a title merged over all columns,
areas over rows in the middle and in the first column, a 2 x 2 area, a
cell of two lines in the middle of a row, texts full of markup
characters, fonts, colours and alignments), plus the range `make demo`
copies from docs/sample.ods.  Each is copied there and converted with
every shipped settings/TabvueWiki-*.ini; the markup read from the
clipboard goes through the dialect's engine:

- MediaWiki 1.39: its own parser, maintenance/parse.php, on a throw-away
  wiki installed on SQLite in a temporary folder (maintenance/install.php).
- DokuWiki: its own command-line renderer bin/render.php (its parser and
  xhtml renderer), through tests/support/dokuwiki-render.php on a
  throw-away configuration.
- GFM: GitHub's reference parser cmark-gfm with the extensions GitHub
  turns on for tables (table, strikethrough, tagfilter) and raw HTML let
  through as GitHub's renderer does (--unsafe), so that "<br>" is a line
  break.
- PukiWiki, which has no Debian package: the reader in
  tests/support/pukiwiki.py, written from PukiWiki's documented table
  rules (its docstring lists them).
- Redmine's Textile: Redmine's own formatter from Debian's redmine
  package, run without server or database (tests/support/redmine-render.rb).
- AsciiDoc: Asciidoctor, asciidoctor -s --failure-level=WARN, so that a
  cell it drops or a reference it cannot resolve fails the conversion.

The HTML that tabvue-html writes in attribute mode goes the same way
through Redmine's CommonMark formatter, whose sanitizer keeps a raw HTML
table with its spans and style attributes: what a Redmine user with
CommonMark formatting pastes.

The engine's HTML table is set against the copied range read from Calc
over UNO (never from Tabvue): the number of rows and columns, every
cell's text (a line break stays one; runs of blanks count as one blank,
as a browser shows them, and a non-breaking space as a space), the spans
where the dialect has them (else every row at full width, the covered
cells empty), and the properties the dialect's file writes.  What a
dialect cannot show is listed in DIALECTS and printed, never silently
left out.  The number of cells and properties compared per dialect and
range goes to standard error.

One Calc and one throw-away MediaWiki serve the whole file; it runs in
a network namespace of its own, so nothing else can answer port 2083.
"""
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import calcdriver
calcdriver.private_network()
import calcsheet                      # noqa: E402
import tvdriver                       # noqa: E402

sys.path.insert(0, os.path.join(tvdriver.SOURCE, "tests", "support"))
import pukiwiki                       # noqa: E402

MEDIAWIKI = "/usr/share/mediawiki"
DOKU_RENDER = os.path.join(tvdriver.SOURCE, "tests", "support", "dokuwiki-render.php")
REDMINE = ["ruby", "-ractive_support/all", "-raction_view",
           os.path.join(tvdriver.SOURCE, "tests", "support", "redmine-render.rb")]
ASCIIDOCTOR = ["asciidoctor", "-s", "--failure-level=WARN", "-o", "-", "-"]
CMARK = ["cmark-gfm", "--unsafe", "-e", "table", "-e", "strikethrough", "-e", "tagfilter"]
SAMPLE = os.path.join(tvdriver.SOURCE, "docs", "sample.ods")

# ---------------------------------------------------------------------------
# The ranges

BOLD, ITALIC = {"CharWeight": 150.0}, {"CharPosture": "italic"}
HEAD = {"CharWeight": 150.0, "HoriJustify": "center", "CellBackColor": 0xFFF2CC}

SHEET_TITLE = {
    "cells": {
        "A1": ("2024年 上期 売上", {"CharWeight": 150.0, "HoriJustify": "center",
                                 "CharHeight": 14.0, "CellBackColor": 0xDDEBF7}),
        "A2": ("品名", HEAD), "B2": ("数量", HEAD), "C2": ("単価", HEAD), "D2": ("備考", HEAD),
        "A3": ("りんご", {}), "B3": ("1200", {"NumberFormat": "#,##0"}), "C3": ("120", {}),
        "D3": ("国産", {}),
        "A4": ("みかん", {}), "B4": ("350", {"NumberFormat": "#,##0"}), "C4": ("=C3/3", {}),
        "A5": ("合計", BOLD), "B5": ("=SUM(B3:B4)", {"NumberFormat": "#,##0"}),
        "D5": ("見込み", {"CharPosture": "italic", "HoriJustify": "right"}),
    },
    "merges": ["A1:D1"],
}

SHEET_SPANS = {
    "cells": {
        "A1": ("区分", HEAD), "B1": ("月", HEAD), "C1": ("内容", HEAD), "D1": ("数量", HEAD),
        "E1": ("メモ", HEAD),
        "A2": ("東日本", {"VertJustify": "center", "CellBackColor": 0xFFFF00}),
        "B2": ("4月", {}), "C2": ("一行目\n二行目", {"VertJustify": "top"}), "D2": ("10", {}),
        "E2": ("済", {}),
        "B3": ("5月", {"VertJustify": "center", "HoriJustify": "center"}),
        "C3": ("通常", {}),
        "D3": ("結合\n二行", {"HoriJustify": "center", "CharColor": 0x0000FF}),
        "A4": ("西日本", {}), "C4": ("特記", {"CharUnderline": 1}),
        "A5": ("九州", {}), "C5": ("未定", {}), "D5": ("30", {}), "E5": ("予定", {}),
        "A6": ("合計", {"CharWeight": 150.0, "HoriJustify": "right"}),
        "D6": ("=D2+D5", BOLD),
    },
    "merges": ["A2:A3", "B3:B5", "D3:E4", "A6:C6"],
}

SHEET_TEXTS = {
    "cells": {
        "A1": ("a|b|c", {}), "B1": ("2*3*4", {}), "C1": ("[x] [[y]]", {}),
        "D1": ("<b>tag</b> & R&D", {}),
        "A2": ("it's 'q'", {}), "B2": ("~a ~b", {}), "C2": (">", {}), "D2": ("100%% & 5%", {}),
        "A3": ("太字", BOLD), "B3": ("斜体", ITALIC), "C3": ("取消線", {"CharStrikeout": 1}),
        "D3": ("下線", {"CharUnderline": 1}),
        "A4": ("太斜", dict(BOLD, **ITALIC)), "B4": ("赤字", {"CharColor": 0xC00000}),
        "C4": ("黄地", {"CellBackColor": 0xFFFF00}),
        "D4": ("下線取消", {"CharUnderline": 1, "CharStrikeout": 1}),
        "A5": ("左", {"HoriJustify": "left"}), "B5": ("中央", {"HoriJustify": "center"}),
        "C5": ("右", {"HoriJustify": "right", "CharHeight": 12.0}),
        "D5": ("上", {"VertJustify": "top"}),
    },
}

# Texts that mean something to some dialect's markup: its cell and row
# separators, inline marks, links, macros, escapes and the ends of its
# own escapes, a text ending in "\\" or in a span or style specifier, and
# a merged area right after one.
SHEET_HOSTILE = {
    "cells": {
        "A1": ("a|b||c", {}), "B1": ("</notextile><notextile>x", {}),
        "C1": ("x]] [[y]] ]", {}), "D1": ("ends\\", {}),
        "A2": ("a 2+", {}), "B2": ("*b* _i_ +u+ -s- @c@ ^p^ ~q~", {}),
        "C2": ('"t":http://e.org/ !i.png! {{toc}} #1', {}),
        "D2": ("(c) -- ... 2 x 3 x%x% %{color:red}r% ??c??", {}),
        "A3": ("<code>z</code> <pre>p", {}), "B3": ("&amp; &#124; &lt; <b>", {}),
        "C3": ("pass:[<b>] {nbsp} `m` #mark# ++p++ a+b", {}),
        "D3": ("x '''x''' ''y''\n|~h %%s%%", {}),
        "A4": ("x 2+", {}), "B4": ("2.3+^.>s", {}), "D4": ("\\|x\\ e", {}),
    },
    "merges": ["B4:C4"],
}

# name, sheet description (None: docs/sample.ods), range
RANGES = (("title", SHEET_TITLE, "A1:D5"), ("spans", SHEET_SPANS, "A1:E6"),
          ("texts", SHEET_TEXTS, "A1:D5"), ("demo", None, "A1:D7"),
          ("hostile", SHEET_HOSTILE, "A1:D4"))

# ---------------------------------------------------------------------------
# The dialects: what each file writes and the engine can show is compared;
# what it cannot show is listed here and printed.

ALL_PROPS = ("bold", "italic", "underline", "strike", "color", "background", "size",
             "align", "valign")
DIALECTS = {
    "mediawiki": {
        "file": "TabvueWiki-mediawiki.ini", "spans": True, "props": ALL_PROPS,
        "cannot": ["leading and trailing spaces of a text (trimmed)",
                   "a space before ! ? : ; % (shown non-breaking)"],
        "texts": [("{{", "templates {{...}} are not escaped")],
    },
    "dokuwiki": {
        "file": "TabvueWiki-dokuwiki.ini", "spans": True,
        "props": ("bold", "italic", "underline", "strike", "align"),
        "cannot": ["text colour", "background", "font size", "vertical alignment",
                   "leading and trailing spaces of a text"],
        "texts": [],
    },
    "gfm": {
        "file": "TabvueWiki-gfm.ini", "spans": False,
        "props": ("bold", "italic", "strike"),
        "cannot": ["spans (the area's text stands in its top-left cell, covered cells empty)",
                   "underline", "text colour", "background", "font size",
                   "alignment of single cells", "vertical alignment",
                   "bold in the header row (the first row is shown bold)",
                   "leading and trailing spaces of a text"],
        "texts": [("_i_", "_..._ and ~...~ are not escaped"), ("`", "`...` is not escaped")],
        "head_row_bold": True,
    },
    "pukiwiki": {
        "file": "TabvueWiki-pukiwiki.ini", "spans": True,
        "props": ("bold", "italic", "underline", "strike", "color", "background", "size",
                  "align"),
        "cannot": ["vertical alignment", "font size in whole pixels (SIZE() is in pixels)",
                   "leading and trailing spaces of a text"],
        "texts": [("[[", "[[...]] is a link"),
                  ("&#124;", "character references &#nn; and &name; are not escaped")],
    },
    "redmine": {
        "file": "TabvueWiki-redmine.ini", "spans": True,
        "props": ("bold", "italic", "underline", "strike", "color", "background", "align",
                  "valign"),
        "cannot": ["font size (its style would need a \"-\", which centres the cell)",
                   "header cells (Calc has none)", "leading and trailing spaces of a text"],
        "texts": [],
    },
    # tabvue-html's attribute mode (htmlversion=4, the shipped switches)
    # as a raw HTML table in Redmine's CommonMark formatting
    "html-redmine": {
        "spans": True,
        "props": ("bold", "italic", "strike", "color", "background", "size", "align"),
        "cannot": ["underline (Redmine's sanitizer drops <u>)",
                   "vertical alignment standard or bottom (no VALIGN is written for them)",
                   "leading and trailing spaces of a text"],
        "texts": [],
    },
    "asciidoc": {
        "file": "TabvueWiki-asciidoc.ini", "spans": True,
        "props": ("bold", "italic", "underline", "strike", "align", "valign"),
        "cannot": ["text colour", "background", "font size (named roles only)",
                   "header cells (Calc has none)", "leading and trailing spaces of a text"],
        "texts": [],
    },
}

# ---------------------------------------------------------------------------
# Calc's view

ALIGN = {"LEFT": "left", "CENTER": "center", "RIGHT": "right"}
VALIGN = {1: "top", 2: "middle"}          # standard and bottom: bottom


def hex_color(v):
    return "#%06x" % (v & 0xFFFFFF)


def calc_cell(cell):
    kind = cell.getType().value
    number = kind == "VALUE" or (kind == "FORMULA" and cell.FormulaResultType2 == 1)
    hori = cell.HoriJustify.value
    return {
        "text": cell.getString(),
        # Standard alignment: numbers right, everything else left.
        "align": ALIGN.get(hori, "right" if number and hori == "STANDARD" else "left"),
        "valign": VALIGN.get(cell.VertJustify, "bottom"),
        "bold": cell.CharWeight >= 150.0,
        "italic": cell.CharPosture.value in ("ITALIC", "OBLIQUE"),
        "underline": cell.CharUnderline != 0,
        "strike": cell.CharStrikeout not in (0, 3),              # NONE, DONTKNOW
        "color": "#000000" if cell.CharColor == -1 else hex_color(cell.CharColor),
        "background": "#ffffff" if cell.CellBackColor == -1 else hex_color(cell.CellBackColor),
        "size": int(cell.CharHeight),
    }


def calc_view(doc, area):
    """Every box of the range (a cell, or a merged area from its anchor)
    as Calc shows it, with its place (r0, c0, r1, c1) and name; and the
    number of rows and columns."""
    sh = doc.Sheets.getByIndex(0)
    a = sh.getCellRangeByName(area).RangeAddress
    rows, cols = a.EndRow - a.StartRow + 1, a.EndColumn - a.StartColumn + 1
    taken, boxes = set(), []
    for r in range(rows):
        for c in range(cols):
            if (r, c) in taken:
                continue
            cell = sh.getCellByPosition(a.StartColumn + c, a.StartRow + r)
            cur = sh.createCursorByRange(cell)
            cur.collapseToMergedArea()
            m = cur.RangeAddress
            box = calc_cell(cell)
            box["area"] = (r, c, m.EndRow - a.StartRow, m.EndColumn - a.StartColumn)
            box["name"] = "%s%d" % (chr(ord("A") + a.StartColumn + c), a.StartRow + r + 1)
            taken |= {(rr, cc) for rr in range(r, box["area"][2] + 1)
                      for cc in range(c, box["area"][3] + 1)}
            boxes.append(box)
    return boxes, rows, cols


# ---------------------------------------------------------------------------
# The engine's view

FORMAT_TAGS = {"b": "bold", "strong": "bold", "i": "italic", "em": "italic",
               "u": "underline", "ins": "underline", "s": "strike", "del": "strike",
               "strike": "strike", "span": None}
# Asciidoctor's roles for underline and strike-out: <span class="...">
FORMAT_CLASSES = {"underline": "underline", "line-through": "strike"}


class TableReader(html.parser.HTMLParser):
    """The first table of an HTML text: rows of cells, each with its
    attributes, its text (<br> a line feed, other white space one blank)
    and the runs of text with the formatting around them."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.depth, self.done = [], 0, False
        self.cell, self.stack = None, []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if self.done:
            return
        if tag == "table":
            self.depth += 1
        elif tag == "tr" and self.depth == 1:
            self.rows.append([])
        elif tag in ("td", "th") and self.depth == 1:
            self.cell = {"tag": tag, "attrs": a, "runs": [], "inner": {}}
            self.rows[-1].append(self.cell)
            self.stack = []
        if self.cell is not None and tag in ("span", "p"):
            self.inner_look(tag, a)
        if tag == "br" and self.cell is not None:
            self.cell["runs"].append(("\n", frozenset(self.stack)))
        elif self.cell is not None and tag in FORMAT_TAGS:
            # DokuWiki underlines with <em class="u">, Asciidoctor with a role
            role = next((FORMAT_CLASSES[c] for c in (a.get("class") or "").split()
                         if c in FORMAT_CLASSES), None)
            self.stack.append("underline" if tag == "em" and a.get("class") == "u"
                              else role or FORMAT_TAGS[tag])

    def inner_look(self, tag, a):
        """The text colour and size of a <span style> and the alignment of
        a <p align> inside the cell, as tabvue-html writes them."""
        look = self.cell["inner"]
        if tag == "p" and a.get("align"):
            look["text-align"] = a["align"].lower()
        for k, v in style_of(a).items():
            if tag == "span" and k in ("color", "font-size"):
                look[k] = v

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag in FORMAT_TAGS:
            self.handle_endtag(tag)

    def handle_endtag(self, tag):
        if self.done:
            return
        if tag == "table":
            self.depth -= 1
            self.done = self.depth == 0
        elif tag in ("td", "th"):
            self.cell = None
        elif self.cell is not None and tag in FORMAT_TAGS and self.stack:
            self.stack.pop()

    def handle_data(self, data):
        if self.cell is not None:
            self.cell["runs"].append((re.sub(r"[ \t\r\n]+", " ", data), frozenset(self.stack)))


def norm(text):
    """A text as a browser shows it: lines kept, blanks collapsed."""
    text = text.replace("\u00a0", " ").replace("\r\n", "\n").replace("\r", "\n")
    return "\n".join(re.sub(r"[ \t]+", " ", line).strip() for line in text.split("\n"))


def style_of(attrs):
    out = {}
    for part in (attrs.get("style") or "").split(";"):
        if ":" in part:
            k, v = part.split(":", 1)
            out[k.strip().lower()] = v.strip().lower()
    return out


def points(v):
    """A CSS font size in points: "10pt", or "19px" at 96 dpi (14.25)."""
    m = re.match(r"^(\d+(?:\.\d+)?)(pt|px)?$", v or "")
    if not m:
        return None
    return float(m.group(1)) * (0.75 if m.group(2) == "px" else 1)


def same_size(got, want):
    """Does the engine's size show Calc's size in points?  A size in
    whole pixels is within half a pixel (0.375 pt) of it."""
    return got is not None and abs(got - want) <= 0.375


def engine_cell(td):
    """Text, spans and properties of one engine cell."""
    st, classes = style_of(td["attrs"]), (td["attrs"].get("class") or "").split()
    st = dict(td.get("inner", {}), **st)
    if td["attrs"].get("valign"):
        st.setdefault("vertical-align", td["attrs"]["valign"].lower())
    runs = [(t, f) for t, f in td["runs"] if t.strip()]
    flags = {p: bool(runs) and all(p in f for _, f in runs)
             for p in ("bold", "italic", "underline", "strike")}
    align, valign = st.get("text-align"), st.get("vertical-align")
    for c in classes:                      # DokuWiki's and Asciidoctor's classes
        if c in ("leftalign", "centeralign", "rightalign"):
            align = c[:-5]
        elif c.startswith("halign-"):
            align = c[len("halign-"):]
        elif c.startswith("valign-"):
            valign = c[len("valign-"):]
    return dict(flags, text=norm("".join(t for t, _ in td["runs"])),
                span=(int(td["attrs"].get("colspan") or 1), int(td["attrs"].get("rowspan") or 1)),
                align=align or "left", valign=valign,
                color=st.get("color"), background=st.get("background-color", st.get("background")),
                size=points(st.get("font-size")), tag=td["tag"])


def place(rows):
    """The engine's cells on the grid: each at the first free position of
    its row, covering its spans.  ({anchor position: cell}, rows, cols)."""
    grid, at = set(), {}
    for r, tds in enumerate(rows):
        c = 0
        for td in tds:
            cell = engine_cell(td)
            while (r, c) in grid:
                c += 1
            at[(r, c)] = cell
            grid |= {(rr, cc) for rr in range(r, r + cell["span"][1])
                     for cc in range(c, c + cell["span"][0])}
            c += cell["span"][0]
    rows_n = max([p[0] + 1 for p in grid] + [len(rows)])
    cols_n = max([p[1] + 1 for p in grid] + [0])
    return at, rows_n, cols_n


# ---------------------------------------------------------------------------
# Comparison


def compare(dialect, boxes, rows, cols, table):
    """Mismatches (cell, what, engine, Calc), the numbers of cells and of
    properties compared, and the texts not compared (name, reason)."""
    d = DIALECTS[dialect]
    at, erows, ecols = place(table)
    bad, props, skipped = [], 0, []
    if (erows, ecols) != (rows, cols):
        bad.append(("table", "rows x columns", (erows, ecols), (rows, cols)))
    expected = set()
    for box in boxes:
        r0, c0, r1, c1 = box["area"]
        covered = [(r, c) for r in range(r0, r1 + 1) for c in range(c0, c1 + 1)
                   if (r, c) != (r0, c0)]
        expected |= {(r0, c0)} | (set() if d["spans"] else set(covered))
        cell = at.get((r0, c0))
        if cell is None:
            bad.append((box["name"], "cell", None, box["text"]))
            continue
        checks = []
        reason = next((why for part, why in d["texts"] if part in box["text"]), None)
        if reason:
            skipped.append((box["name"], reason))
        else:
            checks.append(("text", cell["text"], norm(box["text"])))
        if d["spans"]:
            checks.append(("span", cell["span"], (c1 - c0 + 1, r1 - r0 + 1)))
        else:
            checks.append(("full width", [(at[p]["span"], at[p]["text"]) if p in at else None
                                          for p in covered], [((1, 1), "")] * len(covered)))
        for p in d["props"]:
            if not box["text"] and p not in ("background", "valign"):
                continue      # alignment and font of an empty cell show nothing
            if p == "bold" and r0 == 0 and d.get("head_row_bold"):
                continue
            checks.append((p, cell[p], box[p]))
        for what, got, want in checks:
            props += 1
            if not (same_size(got, want) if what == "size" else got == want):
                bad.append((box["name"], what, got, want))
    for pos in sorted(set(at) - expected):
        bad.append(("row %d col %d" % (pos[0] + 1, pos[1] + 1), "extra cell",
                    at[pos]["text"], None))
    return bad, len(boxes), props, skipped


# ---------------------------------------------------------------------------
# The engines


class Engines:
    """The engines of the four dialects; throw-away wikis in one folder."""

    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="tvengines-")
        self.doku = os.path.join(self.tmp, "dokuwiki")
        os.makedirs(self.doku)
        self.mw = os.path.join(self.tmp, "mediawiki")
        os.makedirs(self.mw)
        self.run(["php", "maintenance/install.php", "--quiet", "--dbtype", "sqlite",
                  "--dbpath", os.path.join(self.mw, "db"), "--dbname", "tvwiki",
                  "--confpath", self.mw, "--pass", "Throwaway-" + os.urandom(12).hex(),
                  "--server", "http://localhost", "--scriptpath", "/w", "--skins", "",
                  "--lang", "en", "Tvwiki", "tvadmin"], cwd=MEDIAWIKI)
        with open(os.path.join(self.mw, "LocalSettings.php"), "a") as f:
            # Debian keeps the interface cache in /var/cache; this wiki keeps its own.
            f.write('\n$wgCacheDirectory = %s;\n' % php_string(os.path.join(self.mw, "cache")))

    def run(self, args, stdin=b"", cwd=None, env=None):
        r = subprocess.run(args, input=stdin, capture_output=True, timeout=120, cwd=cwd,
                           env=dict(os.environ, **(env or {})))
        if r.returncode != 0:
            raise RuntimeError("%s failed (%d): %s" % (
                args[:2], r.returncode, (r.stdout + r.stderr).decode("utf-8", "replace")[-800:]))
        return r.stdout.decode("utf-8")

    def render(self, dialect, markup):
        """The engine's HTML of markup."""
        if dialect == "mediawiki":
            page = os.path.join(self.tmp, "page.wiki")
            with open(page, "w", encoding="utf-8") as f:
                f.write(markup)
            return self.run(["php", "maintenance/parse.php", "--conf",
                             os.path.join(self.mw, "LocalSettings.php"), page], cwd=MEDIAWIKI)
        if dialect == "dokuwiki":
            return self.run(["php", DOKU_RENDER], markup.encode("utf-8"),
                            env={"TV_DOKUWIKI_DIR": self.doku})
        if dialect == "gfm":
            return self.run(CMARK, markup.encode("utf-8"))
        if dialect == "redmine":
            return self.run(REDMINE + ["textile"], markup.encode("utf-8"))
        if dialect == "html-redmine":
            return self.run(REDMINE + ["commonmark"], markup.encode("utf-8"))
        if dialect == "asciidoc":
            return self.run(ASCIIDOCTOR, markup.encode("utf-8"))
        return pukiwiki.to_html(markup)

    def close(self):
        shutil.rmtree(self.tmp, ignore_errors=True)


def php_string(s):
    return "'%s'" % s.replace("\\", "\\\\").replace("'", "\\'")


def table_of(page):
    reader = TableReader()
    reader.feed(page)
    reader.close()
    return reader.rows


def settings(dialect):
    """The shipped file, with no_wait on: no idle pauses, the same markup."""
    with open(os.path.join(tvdriver.SOURCE, "settings", DIALECTS[dialect]["file"]),
              encoding="utf-8") as f:
        text = f.read()
    return re.sub(r"^\[Param\][^\n]*\n", lambda m: m.group(0) + "no_wait=ON\n", text,
                  count=1, flags=re.M)


def html_settings():
    """The shipped TabvueHtml.ini in attribute mode (htmlversion=4), which
    Redmine's CommonMark formatting keeps, with no_wait on."""
    with open(os.path.join(tvdriver.SOURCE, "settings", "TabvueHtml.ini"),
              encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"^htmlversion=.*$", "htmlversion=4", text, flags=re.M)
    return re.sub(r"^\[Param\][^\n]*\n", lambda m: m.group(0) + "no_wait=ON\n", text,
                  count=1, flags=re.M)


def converter_orphans():
    """Processes a conversion left behind; the signature helpers (gpg,
    gpgconf, gpgsm) that Calc itself starts when it opens a file are not
    the converter's."""
    return {pid: n for pid, n in calc.orphans().items() if not n.startswith("gpg")}


# ---------------------------------------------------------------------------

session = calc = engines = None
docs = {}


def setUpModule():
    global session, calc, engines
    try:
        engines = Engines()
        session = tvdriver.Session()
        calc = calcdriver.Calc(session)
        calc.listen()
        calc.reap()
        for name, sheet, _ in RANGES:
            if sheet is None:
                copy = os.path.join(session.tmp, "sample.ods")
                shutil.copyfile(SAMPLE, copy)
                docs[name] = calc.office.open_doc(copy)
            else:
                docs[name] = calc.office.new_doc()
                calcsheet.build(docs[name], sheet)
        calc.own_docs = calc.office.document_count()
        calc.reap()                   # helpers Calc ran while loading the sample
    except Exception:
        tearDownModule()              # not run by unittest after a failed set-up
        raise


def tearDownModule():
    if calc is not None:
        calc.close()
    if session is not None:
        session.close()
    if engines is not None:
        engines.close()


class InEngines(unittest.TestCase):
    """Every range in every dialect's engine against Calc."""

    def convert(self, name, area, text, program="tabvue-wiki"):
        calcsheet.copy(calc.office, docs[name], area)
        msgs, markup, rc = calc.convert(program, text)
        self.assertEqual(rc, 0, "messages %s" % msgs)
        self.assertIn(msgs[-1:], ([0], [1]), "messages %s" % msgs)
        self.assertIsNotNone(markup)
        self.assertEqual(calc.office.document_count(), calc.own_docs)   # scratch closed
        self.assertEqual(converter_orphans(), {})
        return markup

    def check_dialect(self, dialect):
        html = dialect == "html-redmine"
        text = html_settings() if html else settings(dialect)
        bad = []
        for name, _, area in RANGES:
            markup = self.convert(name, area, text, "tabvue-html" if html else "tabvue-wiki")
            table = table_of(engines.render(dialect, markup))
            self.assertTrue(table, "%s %s: no table in the engine's HTML of\n%s"
                            % (dialect, name, markup))
            boxes, rows, cols = calc_view(docs[name], area)
            got, cells, props, skipped = compare(dialect, boxes, rows, cols, table)
            bad += [(name,) + b for b in got]
            print("\n%s %s: %d cells, %d properties compared%s"
                  % (dialect, name, cells, props,
                     "".join("; %s text not compared: %s" % s for s in skipped)),
                  file=sys.stderr)
            if got or os.environ.get("TV_WIKI_DUMP"):
                print(markup, file=sys.stderr)
        print("%s cannot show: %s" % (dialect, "; ".join(DIALECTS[dialect]["cannot"])),
              file=sys.stderr)
        self.assertEqual(bad, [], "%d mismatches (range, cell, what, engine, Calc):\n%s"
                         % (len(bad), "\n".join("  %s %s %s: engine %r, Calc %r" % b
                                                for b in bad)))

    def test_mediawiki(self):
        self.check_dialect("mediawiki")

    def test_dokuwiki(self):
        self.check_dialect("dokuwiki")

    def test_gfm(self):
        self.check_dialect("gfm")

    def test_pukiwiki(self):
        self.check_dialect("pukiwiki")

    def test_redmine(self):
        self.check_dialect("redmine")

    def test_asciidoc(self):
        self.check_dialect("asciidoc")

    def test_html_in_redmine_commonmark(self):
        self.check_dialect("html-redmine")


if __name__ == "__main__":
    unittest.main(verbosity=2)
