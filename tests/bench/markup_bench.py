"""Time to markup against a real Calc: blocks of 10 columns (texts and
numbers in turn) are copied in Calc and converted by tabvue-html with the
shipped settings, with no_wait on and off; beside it, on the same copy in
the same run, the one-liner a user could type instead:

    xclip -o -selection clipboard -t text/html | pandoc -f html -t mediawiki \\
      | xclip -i -selection clipboard

For each run: the seconds from the start of the process to (a) a paste
request sent the moment the clipboard changes owner being answered with
the markup, and (b) the closing message; and the converter's own trace of
where the time went.  Then the first conversion after Calc starts (the
server's hand-over), with no_wait on and off.

    TV_BIN=build/bin TV_TESTBIN=build/tests TV_SOURCE=. PYTHONPATH=tests/e2e \\
      /usr/bin/python3 tests/bench/markup_bench.py [cells...]

Prints one JSON object per line (see scripts/bench-markup).
"""
import json
import os
import statistics
import subprocess
import sys
import time

import calcdriver
calcdriver.private_network()
import calcsheet                      # noqa: E402
import tvdriver                       # noqa: E402
from capture_bench import block, COLS   # noqa: E402

RUNS = 5
FIRST_RUNS = 3
CLIPTOOL = os.path.join(tvdriver.TESTBIN, "tv-cliptool")
ONE_LINER = ("xclip -o -selection clipboard -t text/html | pandoc -f html -t mediawiki"
             " | xclip -i -selection clipboard")
# Stages of the converter's trace, in the order they end.
STEPS = ["main", "gtk", "settings", "window", "clipboard", "bootstrap", "connect",
         "scratch", "paste", "capture", "hidden", "close", "writer", "claim"]


def framed_block(doc, rows):
    """The benchmark block with a thin line around every cell, so that
    no border question interrupts the timing."""
    block(doc, rows)
    rng = doc.Sheets.getByIndex(0).getCellRangeByPosition(0, 0, COLS - 1, rows - 1)
    for side in ("TopBorder", "BottomBorder", "LeftBorder", "RightBorder"):
        rng.setPropertyValue(side, calcsheet.border(35))


def settings(no_wait):
    path = os.path.join(os.environ.get("TV_SOURCE", "."), "settings", "TabvueHtml.ini")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return text.replace("no_wait=ON", "no_wait=ON" if no_wait else "no_wait=OFF")


def watcher(session):
    """A paste request sent the moment the clipboard changes owner."""
    w = session.spawn([CLIPTOOL, "watch", "UTF8_STRING"], stdout=subprocess.PIPE,
                      stderr=subprocess.DEVNULL)
    if w.stdout.readline() != b"watching\n":
        raise RuntimeError("watcher did not start")
    return w


def answered(w, timeout=120):
    """Monotonic time at which the watcher's request was answered, and the
    answer."""
    try:
        data, _ = w.communicate(timeout=timeout)
    finally:
        w.kill()
    t = time.monotonic()
    if w.returncode != 0 or not data:
        raise RuntimeError("no answer to the paste request")
    return t, data


def tabvue(calc, session, no_wait):
    """One conversion of the clipboard: seconds to the answered paste and
    to the closing message, and the stages of the trace."""
    w = watcher(session)
    t0 = time.monotonic()
    p = calc.run("tabvue-html", settings=settings(no_wait))
    try:
        t_markup, data = answered(w)
        if p.wait_message(60) not in (0, 1):         # the closing message
            raise RuntimeError("messages %s" % p.messages)
        t_msg = p.message_times[0]
        p.answer(ok=True)
        p.wait_exit(30)
    finally:
        p.kill()
    steps = {k: v - t0 for k, v in p.steps.items()}
    return {"markup": t_markup - t0, "message": t_msg - t0, "steps": steps,
            "bytes": len(data)}


def one_liner(session):
    w = watcher(session)
    t0 = time.monotonic()
    subprocess.run(["sh", "-c", ONE_LINER], env=session.env, check=True, timeout=300,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    t_markup, data = answered(w)
    return {"markup": t_markup - t0, "bytes": len(data)}


def summary(runs, key):
    v = sorted(r[key] for r in runs)
    return {"median": statistics.median(v), "min": v[0], "max": v[-1]}


def sizes_run(calc, session, sizes):
    for cells in sizes:
        rows = max(1, cells // COLS)
        doc = calc.office.new_doc()
        framed_block(doc, rows)
        area = "A1:J%d" % rows
        out = {"cells": rows * COLS}
        for name, fn in (("on", lambda: tabvue(calc, session, True)),
                         ("off", lambda: tabvue(calc, session, False)),
                         ("one_liner", lambda: one_liner(session))):
            runs = []
            for _ in range(RUNS):
                calcsheet.copy(calc.office, doc, area)
                runs.append(fn())
            out[name] = {"markup": summary(runs, "markup")}
            if name != "one_liner":
                out[name]["message"] = summary(runs, "message")
                mid = sorted(runs, key=lambda r: r["markup"])[len(runs) // 2]
                out[name]["steps"] = mid["steps"]
        print(json.dumps(out), flush=True)
        doc.close(False)


def first_run(calc, session):
    """The first conversion after Calc starts: the converter starts the
    server, which hands its accept over to the running Calc."""
    out = {"first": True}
    for name, no_wait in (("on", True), ("off", False)):
        runs = []
        for _ in range(FIRST_RUNS):
            calc.restart()
            doc = calc.office.new_doc()
            framed_block(doc, 10)
            calcsheet.copy(calc.office, doc, "A1:J10")
            runs.append(tabvue(calc, session, no_wait))
            calc.reap()
        out[name] = {"markup": summary(runs, "markup"), "message": summary(runs, "message")}
    print(json.dumps(out), flush=True)


def main(sizes):
    session = tvdriver.Session()
    calc = None
    try:
        calc = calcdriver.Calc(session)
        calc.listen()
        sizes_run(calc, session, sizes)
        first_run(calc, session)
    finally:
        if calc is not None:
            calc.close()
        session.close()


if __name__ == "__main__":
    main([int(a) for a in sys.argv[1:]] or [100, 1000, 10000])
