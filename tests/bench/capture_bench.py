"""Capture speed against a real Calc: blocks of 10 columns, short
Japanese texts and numbers shown with thousands separators in turn, are
copied in Calc, the capture dump tool reads them (the batched reading
with shown_text off and on, and the per-cell one for the small blocks),
and in the same run Calc produces its own text/html flavour of the same
copy.

    TV_BIN=build/bin TV_TESTBIN=build/tests PYTHONPATH=tests/e2e \\
      /usr/bin/python3 tests/bench/capture_bench.py [cells...]

Prints one row per size: cells, batched seconds with shown_text off and
on, LibreOffice's seconds, the two ratios, and the per-cell seconds
where measured.
"""
import json
import os
import subprocess
import sys
import time

import calcdriver
calcdriver.private_network()
import calcsheet                      # noqa: E402
import tvdriver                       # noqa: E402
import uno                            # noqa: E402

DUMP = os.path.join(tvdriver.TESTBIN, "tv-capturedump")
COLS = 10
PER_CELL_MAX = 1000      # the per-cell reading takes about 6 ms a cell
REPEAT = 3               # best of
REPEAT_COLOURS = 5       # best of, for the colours case (the longest capture, most exposed to noise)


def dump(calc, session, way, shown=False):
    env = dict(calc.env, LD_LIBRARY_PATH=tvdriver.LO_PROGRAM)
    p = session.spawn([DUMP, way] + (["shown"] if shown else []), env=env,
                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out, _ = p.communicate(timeout=600)
    d = json.loads(out.decode("utf-8"))
    if d["rc"] != 0:
        raise RuntimeError("capture failed: %s" % d)
    return d["capture_s"]


def dump_whole(calc, session):
    """Wall seconds and peak memory (MB) of the dump tool's whole run,
    from its start to its end."""
    env = dict(calc.env, LD_LIBRARY_PATH=tvdriver.LO_PROGRAM)
    t0 = time.perf_counter()
    p = session.spawn([DUMP, "range", "shown"], env=env, stdout=subprocess.PIPE,
                      stderr=subprocess.DEVNULL)
    out = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    elapsed = time.perf_counter() - t0
    if json.loads(out.decode("utf-8"))["rc"] != 0:
        raise RuntimeError("capture failed")
    return elapsed, usage.ru_maxrss / 1024.0


def whole_columns(calc, session, rows=1000):
    """A table of the given rows copied as a plain range and as whole
    columns: the best wall time and peak memory of each."""
    doc = calc.office.new_doc()
    block(doc, rows)
    sh = doc.Sheets.getByIndex(0)
    last = sh.getCellByPosition(COLS - 1, sh.Rows.Count - 1).AbsoluteName
    out = []
    for area in ("A1:J%d" % rows, "A1:" + last.split(".")[-1].replace("$", "")):
        runs = []
        for _ in range(REPEAT):
            calcsheet.copy(calc.office, doc, area)
            runs.append(dump_whole(calc, session))
        out.append((min(r[0] for r in runs), max(r[1] for r in runs)))
    doc.close(False)
    return out


def office_html(office, doc, area):
    """Seconds Calc takes to hand over its text/html flavour of a fresh
    copy of the area (a copy renders its flavours once, when asked)."""
    calcsheet.copy(office, doc, area)
    clip = office.ctx.ServiceManager.createInstanceWithContext(
        "com.sun.star.datatransfer.clipboard.SystemClipboard", office.ctx)
    contents = clip.getContents()
    flavor = [f for f in contents.getTransferDataFlavors()
              if f.MimeType.startswith("text/html")][0]
    t0 = time.perf_counter()
    data = contents.getTransferData(flavor)
    elapsed = time.perf_counter() - t0
    if not data.value:
        raise RuntimeError("no HTML from Calc")
    return elapsed


def block(doc, rows):
    """Texts in the even columns, numbers with thousands separators in
    the odd ones."""
    sh = doc.Sheets.getByIndex(0)
    data = tuple(tuple("セル%d" % (r * COLS + c) if c % 2 == 0 else float(r * 1000 + c)
                       for c in range(COLS)) for r in range(rows))
    sh.getCellRangeByPosition(0, 0, COLS - 1, rows - 1).setDataArray(data)
    locale = uno.createUnoStruct("com.sun.star.lang.Locale")
    key = doc.NumberFormats.queryKey("#,##0", locale, False)
    for c in range(1, COLS, 2):
        sh.getCellRangeByPosition(c, 0, c, rows - 1).NumberFormat = key


BAD_BELOW, GOOD_FORMULA = 1, 24      # ConditionFormatOperator LESS, EXPRESSION


def colours_block(doc, rows):
    """The block with colours on top: numbers from -1,000 in the odd
    columns shown with "#,##0;[RED]-#,##0" (negatives red), and on the
    left half (columns A:E) a conditional format of two entries: below 0
    the "Bad" style, else where the row's first number (column B, a
    relative reference) is above 500 the "Good" style."""
    sh = doc.Sheets.getByIndex(0)
    data = tuple(tuple("セル%d" % (r * COLS + c) if c % 2 == 0
                       else float((r * COLS + c) % 2000 - 1000) for c in range(COLS))
                 for r in range(rows))
    sh.getCellRangeByPosition(0, 0, COLS - 1, rows - 1).setDataArray(data)
    key = calcsheet.format_key(doc, "#,##0;[RED]-#,##0")
    for c in range(1, COLS, 2):
        sh.getCellRangeByPosition(c, 0, c, rows - 1).NumberFormat = key
    ranges = doc.createInstance("com.sun.star.sheet.SheetCellRanges")
    ranges.addRangeAddress(sh.getCellRangeByPosition(0, 0, COLS // 2 - 1, rows - 1)
                           .RangeAddress, False)
    sh.ConditionalFormats.createByRange(ranges)
    cf = sh.ConditionalFormats.getConditionalFormats()[-1]
    for i, (op, formula, style) in enumerate(((BAD_BELOW, "0", "Bad"),
                                              (GOOD_FORMULA, "$B1>500", "Good"))):
        cf.createEntry(0, i)
        e = cf.getByIndex(i)
        e.Operator, e.Formula1, e.StyleName = op, formula, style


def colours(calc, session, cells=10000):
    """The capture with shown_text on of a block with number-format
    colours and conditional formats on half its cells, beside Calc's
    text/html flavour of the same copy: best seconds of each."""
    rows = cells // COLS
    doc = calc.office.new_doc()
    colours_block(doc, rows)
    area = "A1:J%d" % rows
    calcsheet.copy(calc.office, doc, area)
    shown = min(dump(calc, session, "range", True) for _ in range(REPEAT_COLOURS))
    office = min(office_html(calc.office, doc, area) for _ in range(REPEAT_COLOURS))
    doc.close(False)
    return rows * COLS, shown, office


def links(calc, session, cells=10000):
    """The capture with shown_text on of the block with a hyperlink in
    every row (a URL field with text around it in column A), beside the
    same block without: best seconds of each."""
    rows = cells // COLS
    doc = calc.office.new_doc()
    block(doc, rows)
    area = "A1:J%d" % rows
    calcsheet.copy(calc.office, doc, area)
    plain = min(dump(calc, session, "range", True) for _ in range(REPEAT))
    for r in range(rows):
        calcsheet.linked(doc, "A%d" % (r + 1),
                         ["row %d: " % r, ("page", "https://example.org/%d" % r), " here"])
    calcsheet.copy(calc.office, doc, area)
    linked = min(dump(calc, session, "range", True) for _ in range(REPEAT))
    doc.close(False)
    return rows * COLS, rows, plain, linked


def main(sizes):
    session = tvdriver.Session()
    calc = None
    try:
        calc = calcdriver.Calc(session)
        calc.listen()
        print("%8s %10s %10s %10s %7s %7s %10s" % (
            "cells", "batched_s", "shown_s", "office_s", "ratio", "ratio_sh", "per_cell_s"))
        for cells in sizes:
            rows = max(1, cells // COLS)
            doc = calc.office.new_doc()
            block(doc, rows)
            area = "A1:J%d" % rows
            calcsheet.copy(calc.office, doc, area)
            batched = min(dump(calc, session, "range") for _ in range(REPEAT))
            shown = min(dump(calc, session, "range", True) for _ in range(REPEAT))
            office = min(office_html(calc.office, doc, area) for _ in range(REPEAT))
            calcsheet.copy(calc.office, doc, area)
            per_cell = dump(calc, session, "cell") if cells <= PER_CELL_MAX else None
            print("%8d %10.4f %10.4f %10.4f %7.2f %7.2f %10s" % (
                rows * COLS, batched, shown, office, batched / office, shown / office,
                "%.4f" % per_cell if per_cell is not None else "-"), flush=True)
            doc.close(False)
        n, shown, office = colours(calc, session)
        print("colours %d cells capture %.4f s office %.4f s ratio %.2f"
              % (n, shown, office, shown / office), flush=True)
        n, nlinks, plain, linked = links(calc, session)
        print("links %d cells %d links capture %.4f s without %.4f s"
              % (n, nlinks, linked, plain), flush=True)
        (t_range, mb_range), (t_cols, mb_cols) = whole_columns(calc, session)
        print("whole-columns 1000-rows range %.4f s %.1f MB columns %.4f s %.1f MB"
              % (t_range, mb_range, t_cols, mb_cols), flush=True)
    finally:
        if calc is not None:
            calc.close()
        session.close()


if __name__ == "__main__":
    main([int(a) for a in sys.argv[1:]] or [100, 1000, 10000, 50000])
