"""Hyperlinks copied in a real Calc, as the readers of the output see
them: the HTML of tabvue-html (style and attribute mode) in a headless
Chromium, the markup of tabvue-wiki with each shipped dialect file
rendered by the dialect's own engine (see test_wiki_engines).

The sheet holds URL fields (one with text around it, two in a cell and
one on a second line, a mailto, a javascript: one, one in a bold cell),
HYPERLINK formulas with a literal URL (one with quotes, one with blanks,
"<", "|", "]" and brackets, a data: one), and a text that only looks
like a URL.  Per cell the shown text must be Calc's, and the links must
be exactly the wanted ones -- each link's text and target -- with no
link for a scheme other than http, https, ftp and mailto (nor any trace
of javascript: or data: in the markup).  A dialect without links to
relative URLs (its file sets link_abs) shows such a link as its text.
"""
import html
import html.parser
import os
import sys
import unittest
import urllib.parse

import calcdriver
calcdriver.private_network()
import calcsheet                      # noqa: E402
import tvdriver                       # noqa: E402
import test_browser                   # noqa: E402
import test_wiki_engines              # noqa: E402

AREA = "A1:C3"
FIELDS = {  # address: parts for calcsheet.linked
    "A1": ["see ", ("the report", "https://example.org/r?a=1&b=2"), " for details"],
    "A2": [("一", "http://example.org/1"), " and ", ("二", "ftp://example.org/2"), "\n",
           "next ", ("line", "rel/page.html#x")],
    "B1": [("mail", "mailto:someone@example.org")],
    "B2": [("click", "javascript:alert(1)")],
    "B3": [("bold", "https://example.org/b")],
}
SHEET = {"cells": {
    "A3": ("http://plain.example.org/", {}),
    "B3": (None, {"CharWeight": 150.0}),
    "C1": ('=HYPERLINK("https://example.org/?q=""x""";"見る")', {}),
    "C2": ('=HYPERLINK("https://example.org/a b/<x>|y]z(1)";"odd")', {}),
    "C3": ('=HYPERLINK("data:text/html,<b>x</b>";"data")', {}),
}}
RELATIVE = "rel/page.html#x"
WANT = {  # (row, column): (text, [(link text, URL), ...])
    (0, 0): ("see the report for details", [("the report", "https://example.org/r?a=1&b=2")]),
    (1, 0): ("一 and 二\nnext line", [("一", "http://example.org/1"),
                                    ("二", "ftp://example.org/2"), ("line", RELATIVE)]),
    (2, 0): ("http://plain.example.org/", []),
    (0, 1): ("mail", [("mail", "mailto:someone@example.org")]),
    (1, 1): ("click", []),
    (2, 1): ("bold", [("bold", "https://example.org/b")]),
    (0, 2): ("見る", [("見る", 'https://example.org/?q="x"')]),
    (1, 2): ("odd", [("odd", "https://example.org/a b/<x>|y]z(1)")]),
    (2, 2): ("data", []),
}
NEVER = ("javascript", "data:text")    # in no output, in any letter case
# Links an engine makes of its own: MediaWiki links a bare URL in a text.
ENGINE_LINKS = {"mediawiki": {(2, 0): [("http://plain.example.org/",
                                        "http://plain.example.org/")]}}

# Links as the browser reads them: per row, per cell its text and its
# anchors' texts and href attributes.
READ_LINKS = r"""
return Array.from(document.querySelector('table').rows).map(tr =>
  Array.from(tr.cells).map(td => [td.innerText,
    Array.from(td.querySelectorAll('a')).map(a => [a.textContent, a.getAttribute('href')])]));
"""


def target(url):
    """A URL as the same target whatever its escaping."""
    return urllib.parse.unquote(html.unescape(url))


class CellLinks(html.parser.HTMLParser):
    """The cells of an engine's first table: text and links per cell."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell, self.link, self.tables = [], None, None, 0

    def handle_starttag(self, tag, attrs):
        if tag == "table":
            self.tables += 1
        elif self.tables != 1:
            return
        elif tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th"):
            self.cell = ["", []]
            self.rows[-1].append(self.cell)
        elif tag == "br" and self.cell is not None:
            self.cell[0] += "\n"
        elif tag == "a" and self.cell is not None:
            self.link = ["", dict(attrs).get("href", "")]
            self.cell[1].append(self.link)

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        if tag in ("td", "th"):
            self.cell = None
        if tag == "a":
            self.link = None

    def handle_data(self, data):
        data = data.replace("\n", " ")   # white space; only <br> breaks a line
        if self.cell is not None:
            self.cell[0] += data
        if self.link is not None:
            self.link[0] += data


session = calc = browser = engines = doc = None


def setUpModule():
    global session, calc, browser, engines, doc
    try:
        engines = test_wiki_engines.Engines()
        session = tvdriver.Session()
        calc = calcdriver.Calc(session)
        calc.listen()
        calc.reap()
        doc = calc.office.new_doc()
        calcsheet.build(doc, SHEET)
        for addr, parts in FIELDS.items():
            calcsheet.linked(doc, addr, parts)
        calc.own_docs = calc.office.document_count()
        browser = test_browser.Browser()
        calc.known.add(browser.pid)
    except Exception:
        tearDownModule()              # not run by unittest after a failed set-up
        raise


def tearDownModule():
    for thing in (browser, calc, session, engines):
        if thing is not None:
            thing.close()


class Links(unittest.TestCase):
    maxDiff = None

    def convert(self, program, settings):
        calcsheet.copy(calc.office, doc, AREA)
        msgs, markup, rc = calc.convert(program, settings)
        self.assertEqual(rc, 0, "messages %s" % msgs)
        self.assertIn(msgs[-1:], ([0], [1]), "messages %s" % msgs)
        self.assertEqual(calc.office.document_count(), calc.own_docs)
        for word in NEVER:
            self.assertNotIn(word, markup.lower())
        return markup

    def check(self, where, rows, relative=True, own=None):
        """rows: per row, per cell [text, [[link text, href], ...]]."""
        self.assertEqual((len(rows), [len(r) for r in rows]), (3, [3, 3, 3]), where)
        for (r, c), (text, links) in WANT.items():
            got_text, got_links = rows[r][c]
            links = (own or {}).get((r, c), links)
            want = [(t, target(u)) for t, u in links if relative or u != RELATIVE]
            self.assertEqual(test_wiki_engines.norm(got_text).strip(), text,
                             "%s %s" % (where, (r, c)))
            self.assertEqual([(test_wiki_engines.norm(t).strip(), target(u)) for t, u in got_links],
                             want, "%s %s" % (where, (r, c)))
        print("\n%s: %d cells, %d links compared" % (
            where, len(WANT), sum(len(v[1]) for v in WANT.values())), file=sys.stderr)

    def test_html_in_browser(self):
        for mode in ("style", "attribute"):
            with self.subTest(mode):
                markup = self.convert("tabvue-html", test_browser.settings(mode))
                browser.open(markup)
                rows = browser.driver.execute_script(READ_LINKS)
                self.check("html " + mode, rows)

    def test_wiki_in_engines(self):
        for dialect in ("mediawiki", "dokuwiki", "gfm", "pukiwiki", "redmine", "asciidoc"):
            with self.subTest(dialect):
                text = test_wiki_engines.settings(dialect)
                markup = self.convert("tabvue-wiki", text)
                reader = CellLinks()
                reader.feed(engines.render(dialect, markup))
                reader.close()
                rows = reader.rows[1:] if dialect == "gfm" and len(reader.rows) == 4 else reader.rows
                self.check(dialect, rows, relative="link_abs=ON" not in text,
                           own=ENGINE_LINKS.get(dialect))


if __name__ == "__main__":
    unittest.main()
