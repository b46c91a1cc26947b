"""The user's office after many conversions: a 40 x 25 range with hidden
rows and a hidden column, URL fields, number-format colours and a
conditional format is copied in a real Calc and converted 500 times by
the real programs, tabvue-html and tabvue-wiki with the shipped settings
(TabvueHtml.ini, TabvueWiki-mediawiki.ini) in turn.  In the same run,
before the conversions, LibreOffice itself creates and closes a hidden
spreadsheet as often, and pastes the copy into one as often.  The office's resident memory (VmRSS of
soffice.bin) is read before and after each part.

    TV_BIN=build/bin TV_TESTBIN=build/tests TV_SOURCE=. PYTHONPATH=tests/e2e \\
      /usr/bin/python3 tests/bench/soak_bench.py [conversions]

Prints a Markdown section (see scripts/bench-soak).
"""
import os
import re
import statistics
import sys
import time

import calcdriver
calcdriver.private_network()
import calcsheet                      # noqa: E402
import tvdriver                       # noqa: E402

COLS, ROWS = 40, 25
AREA = "A1:AN25"
HIDDEN_ROWS = (4, 11, 17)             # rows 5, 12 and 18
HIDDEN_COL = 6                        # column G
LINK_EVERY = 3                        # a URL field in column A of every third row
PROGRAMS = (("tabvue-html", "TabvueHtml.ini"), ("tabvue-wiki", "TabvueWiki-mediawiki.ini"))
SETTLE_S = 2                          # pause before each memory reading
WARM_UP = 150                         # conversions while LibreOffice's caches fill
GROWTH_FACTOR = 2.0                   # targets, see verdicts()
SLOWDOWN = 0.10
BAD_BELOW, GOOD_FORMULA = 1, 24       # ConditionFormatOperator LESS, EXPRESSION


def rss_mb(pid):
    """Resident memory of the process, MB."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    raise RuntimeError("no VmRSS for %d" % pid)


def settled_rss(pid):
    time.sleep(SETTLE_S)
    return rss_mb(pid)


def sheet(office):
    """The range: texts and numbers in turn, negatives red by the number
    format, a conditional format of two entries on the left half, URL
    fields with text around them, a HYPERLINK formula, thin lines on
    every cell (no border question), three hidden rows and a hidden
    column."""
    doc = office.new_doc()
    sh = doc.Sheets.getByIndex(0)
    data = tuple(tuple("セル%d" % (r * COLS + c) if c % 2 == 0
                       else float((r * COLS + c) % 200 - 100) for c in range(COLS))
                 for r in range(ROWS))
    whole = sh.getCellRangeByPosition(0, 0, COLS - 1, ROWS - 1)
    whole.setDataArray(data)
    key = calcsheet.format_key(doc, "#,##0;[RED]-#,##0")
    for c in range(1, COLS, 2):
        sh.getCellRangeByPosition(c, 0, c, ROWS - 1).NumberFormat = key
    ranges = doc.createInstance("com.sun.star.sheet.SheetCellRanges")
    ranges.addRangeAddress(sh.getCellRangeByPosition(0, 0, COLS // 2 - 1, ROWS - 1)
                           .RangeAddress, False)
    sh.ConditionalFormats.createByRange(ranges)
    cf = sh.ConditionalFormats.getConditionalFormats()[-1]
    for i, (op, formula, style) in enumerate(((BAD_BELOW, "0", "Bad"),
                                              (GOOD_FORMULA, "$B1>50", "Good"))):
        cf.createEntry(0, i)
        e = cf.getByIndex(i)
        e.Operator, e.Formula1, e.StyleName = op, formula, style
    for r in range(0, ROWS, LINK_EVERY):
        calcsheet.linked(doc, "A%d" % (r + 1),
                         ["see ", ("site %d" % r, "https://example.org/%d" % r), " here"])
    sh.getCellByPosition(2, 1).setFormula('=HYPERLINK("https://example.com/x";"ex")')
    for side in ("TopBorder", "BottomBorder", "LeftBorder", "RightBorder"):
        whole.setPropertyValue(side, calcsheet.border(35))
    for r in HIDDEN_ROWS:
        sh.Rows.getByIndex(r).IsVisible = False
    sh.Columns.getByIndex(HIDDEN_COL).IsVisible = False
    return doc


def settings(name):
    with open(os.path.join(tvdriver.SOURCE, "settings", name), encoding="utf-8") as f:
        return f.read()


def shown(markup, k):
    """Does the markup hold the text of cell number k ("セル<k>")?"""
    return re.search("セル%d(?![0-9])" % k, markup) is not None


def convert(calc, program, text):
    """One conversion of the clipboard, every dialog answered OK.
    Returns (seconds from the start to the closing message or None, ok):
    ok when the program ended with its closing message and the markup
    holds a cell's text and a link but nothing of a hidden row."""
    t0 = time.monotonic()
    p = calc.run(program, settings=text)
    t_msg, markup, ok = None, None, False
    try:
        while True:
            try:
                n = p.wait_message(60)
            except RuntimeError:
                break                                   # ended
            if n in (0, 1) and t_msg is None:
                t_msg = p.message_times[len(p.messages) - 1] - t0
                raw = calc.session.clip_get("UTF8_STRING")
                markup = raw.decode("utf-8") if raw is not None else None
            p.answer(ok=True)
        ok = p.wait_exit(30) == 0 and p.messages[-1:] in ([0], [1]) and bool(markup)
        ok = ok and shown(markup, 2) and "https://example.org/0" in markup
        ok = ok and not shown(markup, HIDDEN_ROWS[0] * COLS + 2)
    except Exception:
        ok = False
    finally:
        p.kill()
    if not ok and os.environ.get("SOAK_DEBUG"):
        print("FAILED", program, p.messages, p.stderr_lines[-5:], (markup or "")[:300], file=sys.stderr)
    return t_msg, ok


def own_create_close(office, n):
    """LibreOffice itself: a hidden spreadsheet created and closed n times."""
    for _ in range(n):
        office.new_doc(hidden=True).close(True)


def own_paste_close(office, doc, n):
    """LibreOffice itself, asked for what a conversion asks of it first: a
    fresh copy of the range pasted into a hidden spreadsheet, which is
    then closed, n times."""
    for _ in range(n):
        calcsheet.copy(office, doc, AREA)
        target = office.new_doc(hidden=True)
        office.dispatch(target, ".uno:Paste")
        target.close(True)


def conversions(calc, doc, n, times, start=0):
    """n conversions, the programs in turn, each of a fresh copy; the
    closing-message times are added to times.  Returns the number of
    failures."""
    texts = [(prog, settings(ini)) for prog, ini in PROGRAMS]
    failed = 0
    for i in range(start, start + n):
        prog, text = texts[i % len(texts)]
        calcsheet.copy(calc.office, doc, AREA)
        t, ok = convert(calc, prog, text)
        failed += not ok
        if t is not None:
            times.append(t)
        calc.reap()
    return failed


def verdicts(conv_growth, own_growth, failed, first, last, warm_growth, paste_growth):
    limit = GROWTH_FACTOR * max(own_growth, 0.0)
    return ["- growth per conversion %.4f MB, LibreOffice's own create-and-close %.4f MB "
            "(target at most %.0f× that: %s)"
            % (conv_growth, own_growth, GROWTH_FACTOR, "met" if conv_growth <= limit else "missed"),
            "- for comparison, after the first %d conversions: %.4f MB per conversion; "
            "LibreOffice's own paste of the copy into a hidden spreadsheet: %.4f MB per run"
            % (WARM_UP, warm_growth, paste_growth),
            "- failed conversions: %d (target 0: %s)" % (failed, "met" if failed == 0 else "missed"),
            "- markup time, median of the last hundred %.3f s against %.3f s for the first "
            "hundred (target within %d%%: %s)"
            % (last, first, SLOWDOWN * 100,
               "met" if last <= first * (1 + SLOWDOWN) else "missed")]


def report(n, own, paste, conv, warm, failed, times):
    own_growth = (own[1] - own[0]) / n
    paste_growth = (paste[1] - paste[0]) / n
    conv_growth = (conv[1] - conv[0]) / n
    warm_growth = (conv[1] - warm) / (n - WARM_UP)
    k = min(100, max(1, len(times) // 2))
    first = statistics.median(times[:k]) if times else float("nan")
    last = statistics.median(times[-k:]) if times else float("nan")
    lines = ["## The office after many conversions", "",
             "A range of %d × %d cells (texts and numbers in turn, negatives red by the number"
             % (COLS, ROWS),
             "format, a conditional format on its left half, a URL field in every third row,",
             "a HYPERLINK formula, three hidden rows and a hidden column) is copied in a real",
             "Calc and converted %d times by `tabvue-html` and `tabvue-wiki` (MediaWiki) in turn,"
             % n,
             "with the shipped settings.  Before that, in the same run, LibreOffice itself",
             "creates and closes a hidden spreadsheet %d times, and then, asked for what a"
             % n,
             "conversion asks of it first, pastes a fresh copy of the range into a hidden",
             "spreadsheet and closes it, %d times.  The office's resident memory (VmRSS of"
             % n,
             "soffice.bin), read after a pause of %d s, and once more after the first %d"
             % (SETTLE_S, WARM_UP),
             "conversions, while LibreOffice's caches of fonts and glyphs fill:", "",
             "| part | runs | before MB | after MB | growth per run MB | failed |",
             "|---|---:|---:|---:|---:|---:|",
             "| LibreOffice: hidden spreadsheet created and closed | %d | %.1f | %.1f | %.4f | – |"
             % (n, own[0], own[1], own_growth),
             "| LibreOffice: the copy pasted into a hidden spreadsheet, closed | %d | %.1f | %.1f | %.4f | – |"
             % (n, paste[0], paste[1], paste_growth),
             "| conversions | %d | %.1f | %.1f | %.4f | %d |"
             % (n, conv[0], conv[1], conv_growth, failed),
             "| conversions after the first %d | %d | %.1f | %.1f | %.4f | – |"
             % (WARM_UP, n - WARM_UP, warm, conv[1], warm_growth), "",
             "Seconds from the start of a converter to its closing message, median of the",
             "first and of the last %d conversions: %.3f and %.3f." % (k, first, last), "",
             "Targets:", ""]
    lines += verdicts(conv_growth, own_growth, failed, first, last, warm_growth, paste_growth)
    print("\n".join(lines), flush=True)


def main(n):
    session = tvdriver.Session()
    calc = None
    try:
        calc = calcdriver.Calc(session)
        calc.listen()
        calc.reap()
        doc = sheet(calc.office)
        own_create_close(calc.office, 5)               # first-use costs out of the figures
        calcsheet.copy(calc.office, doc, AREA)
        conversions(calc, doc, 2, [])
        r0 = settled_rss(calc.pid)
        own_create_close(calc.office, n)
        own = (r0, settled_rss(calc.pid))
        own_paste_close(calc.office, doc, n)
        paste = (own[1], settled_rss(calc.pid))
        times = []
        failed = conversions(calc, doc, WARM_UP, times)
        warm = settled_rss(calc.pid)
        failed += conversions(calc, doc, n - WARM_UP, times, WARM_UP)
        conv = (paste[1], settled_rss(calc.pid))
        report(n, own, paste, conv, warm, failed, times)
    finally:
        if calc is not None:
            calc.close()
        session.close()


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 500)
