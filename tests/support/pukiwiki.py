"""A reader of PukiWiki tables for the tests: PukiWiki has no Debian
package, so its table rules are implemented here as its documentation
states them, and the reader writes the HTML table those rules give.

    html = pukiwiki.to_html(markup)

Rules implemented, and no others:
- A table row is a line that starts with "|" and ends with "|",
  optionally followed by one letter: "h" header row, "f" footer row,
  "c" a format row (it sets nothing here and shows no cells).  Cells lie
  between the "|" characters.  Any other line ends the table.
- At the start of a cell, in any order and combined: LEFT:, CENTER:,
  RIGHT: (alignment), BGCOLOR(x): (background), COLOR(x): (text colour),
  SIZE(n): (font size n pixels: "font-size:npx").
- After the prefixes, a cell holding only ">" joins the cell to its
  right (column span) and a cell holding only "~" joins the cell above
  (row span); a joined cell belongs to whatever its neighbour belongs
  to, so the marks may chain.  The text of a horizontally merged area
  thus stands in its rightmost cell.  A text that starts with "~" and
  holds more is a header cell.
- Inline: ''bold'', '''italic''', %%strike-out%%, %%%underline%%%
  (a run of exactly that many quote or percent characters opens and
  closes), "&br;" a line break, character references "&#n;", "&#xh;"
  and named ones.  Everything else is text, "<" and "&" included.
- Links, tried in this order on the inside of [[...]]:
  - a URL: [[url]], [[text>url]] or [[text:url]], url an http:, https:,
    ftp: or news: one made only of letters, digits and
    !~*'();/?:@&=+$,%#._- (a URL with any other character is no link);
  - a mail address: [[addr]], [[text>addr]] or [[text:addr]], addr
    [\w.-]+@[\w-]+\.[\w.-]+ with no scheme, linked as mailto:addr.  The
    text before the separator is as long as it can be, so
    [[text>mailto:a@b.org]] is a mail link whose text is "text>mailto";
  - anything else: [[name]], a link to the page of that name.
"""
import html
import re

PREFIX = re.compile(r"^(?:(LEFT|CENTER|RIGHT)|BGCOLOR\(([^()]*)\)|COLOR\(([^()]*)\)"
                    r"|SIZE\((\d+)\)):")
ROW = re.compile(r"^\|(.*)\|([hfc]?)$")
INLINE = (  # innermost forms are found after the outer ones are replaced
    (re.compile(r"%%%(?!%)((?:(?!%%%).)*)%%%"), r"<ins>\1</ins>"),
    (re.compile(r"%%(?!%)((?:(?!%%).)*)%%"), r"<del>\1</del>"),
    (re.compile(r"'''(?!')((?:(?!''').)*)'''"), r"<em>\1</em>"),
    (re.compile(r"''(?!')((?:(?!'').)*)''"), r"<strong>\1</strong>"),
)
LINK = re.compile(r"\[\[(.+?)\]\]")
REFERENCE = re.compile(r"&amp;(#[0-9]+|#x[0-9a-fA-F]+|[a-zA-Z][a-zA-Z0-9]*);")
# (rule on the inside of [[...]]: text, target; the target's scheme)
LINK_RULES = (
    (re.compile(r"^(?:(.+)[>:])?((?:https?|ftp|news)://[\w!~*'();/?:@&=+$,%#.-]+)$", re.A), ""),
    (re.compile(r"^(?:(.+)[>:])?([\w.-]+@[\w-]+\.[\w.-]+)$", re.A), "mailto:"),
)


def link(m):
    """A link of the inside of [[...]], read as it was written (the text
    is escaped by now)."""
    inner = html.unescape(m.group(1))
    for rule, scheme in LINK_RULES:
        split = rule.match(inner)
        if split:
            return '<a href="%s">%s</a>' % (html.escape(scheme + split.group(2)),
                                            html.escape(split.group(1) or split.group(2),
                                                        quote=False))
    return '<a href="?%s">%s</a>' % (html.escape(inner), html.escape(inner, quote=False))


def inline(text):
    """HTML of a cell's text."""
    out = html.escape(text, quote=False).replace("&amp;br;", "<br />")
    out = REFERENCE.sub(lambda m: "&%s;" % m.group(1), out)
    out = LINK.sub(link, out)
    for pattern, repl in INLINE:
        out = pattern.sub(repl, out)
    return out


def cell(text):
    """(kind, style, text) of one cell: kind "td", "th", ">" or "~"."""
    style = {}
    while True:
        m = PREFIX.match(text)
        if not m:
            break
        if m.group(1):
            style["text-align"] = m.group(1).lower()
        elif m.group(2) is not None:
            style["background-color"] = m.group(2)
        elif m.group(3) is not None:
            style["color"] = m.group(3)
        else:
            style["font-size"] = m.group(4) + "px"
        text = text[m.end():]
    if text in (">", "~"):
        return text, style, ""
    if text.startswith("~"):
        return "th", style, text[1:]
    return "td", style, text


def rows_of(markup):
    """The rows of the first table in markup, as lists of cell()s."""
    rows, started = [], False
    for line in markup.split("\n"):
        m = ROW.match(line.rstrip("\r"))
        if not m:
            if started:
                break
            continue
        started = True
        if m.group(2) == "c":
            continue
        rows.append([cell(t) for t in m.group(1).split("|")])
    return rows


def owner(rows, r, c, seen=()):
    """The position of the real cell that (r, c) belongs to."""
    if (r, c) in seen:
        raise ValueError("joined cells form a loop at row %d column %d" % (r + 1, c + 1))
    kind = rows[r][c][0] if c < len(rows[r]) else None
    if kind == ">" and c + 1 < len(rows[r]):
        return owner(rows, r, c + 1, seen + ((r, c),))
    if kind == "~" and r > 0 and c < len(rows[r - 1]):
        return owner(rows, r - 1, c, seen + ((r, c),))
    if kind in (">", "~"):
        raise ValueError("a %r cell with nothing to join at row %d column %d"
                         % (kind, r + 1, c + 1))
    return (r, c)


def areas(rows):
    """{position of a real cell: (r0, c0, r1, c1)} of the positions that
    belong to it; each must fill a rectangle with the cell in its top row."""
    area, count = {}, {}
    for r, row in enumerate(rows):
        for c in range(len(row)):
            o = owner(rows, r, c)
            r0, c0, r1, c1 = area.get(o, (r, c, r, c))
            area[o] = (min(r0, r), min(c0, c), max(r1, r), max(c1, c))
            count[o] = count.get(o, 0) + 1
    for o, (r0, c0, r1, c1) in area.items():
        if count[o] != (r1 - r0 + 1) * (c1 - c0 + 1) or o[0] != r0:
            raise ValueError("the cells joined to row %d column %d are no rectangle"
                             % (o[0] + 1, o[1] + 1))
    return area


def to_html(markup):
    """The HTML table PukiWiki's rules make of the first table in markup."""
    rows = rows_of(markup)
    area = areas(rows)
    out = ["<table>"]
    for r, row in enumerate(rows):
        out.append("<tr>")
        for c, (kind, style, text) in enumerate(row):
            if (r, c) not in area:
                continue
            r0, c0, r1, c1 = area[(r, c)]
            attrs = ""
            if c1 > c0:
                attrs += ' colspan="%d"' % (c1 - c0 + 1)
            if r1 > r0:
                attrs += ' rowspan="%d"' % (r1 - r0 + 1)
            if style:
                attrs += ' style="%s"' % "".join("%s:%s;" % kv for kv in style.items())
            out.append("<%s%s>%s</%s>" % (kind, attrs, inline(text), kind))
        out.append("</tr>")
    out.append("</table>")
    return "\n".join(out)
