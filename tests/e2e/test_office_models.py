"""What a capture leaves in the user's office: nothing that grows.  Calc
renders the copy's own document (the flavour the bridge reads to tell
hidden rows and columns) from a model it builds for that and never
closes; the bridge marks it and closes it at the next copy's capture.  Checked against a real Calc through the
capture dump tool, counting every model the office knows (its global
event broadcaster lists models with and without a window):

- several fresh copies, each captured, leave as many models as the first;
- a model of the user's own without a window or URL, made before the
  capture, is left open, and the user's document keeps its window;
- after the capture the copy still serves: the same copy captured again
  gives the same cells, and Calc's own paste of it still brings the
  texts.
"""
import json
import os
import subprocess
import unittest

import calcdriver
calcdriver.private_network()
import calcsheet                      # noqa: E402
import tvdriver                       # noqa: E402

DUMP = os.path.join(tvdriver.TESTBIN, "tv-capturedump")
AREA = "A1:D6"
SHEET = {"cells": {"B3": ("x", {}), "C2": ("=1+1", {"NumberFormat": "0;[RED]-0"})}}

session = calc = doc = None


def setUpModule():
    global session, calc, doc
    try:
        session = tvdriver.Session()
        calc = calcdriver.Calc(session)
        calc.listen()
        calc.reap()
        doc = calc.office.new_doc()
        calcsheet.fill(doc, 4, 6)
        sh = calcsheet.build(doc, SHEET)
        sh.Rows.getByIndex(3).IsVisible = False
        calcsheet.linked(doc, "A5", ["see ", ("here", "https://example.org/"), "."])
    except Exception:
        tearDownModule()              # not run by unittest after a failed set-up
        raise


def tearDownModule():
    for thing in (calc, session):
        if thing is not None:
            thing.close()


def models():
    """Every document model the office knows."""
    geb = calc.office.ctx.getValueByName(
        "/singletons/com.sun.star.frame.theGlobalEventBroadcaster")
    e = geb.createEnumeration()
    out = []
    while e.hasMoreElements():
        out.append(e.nextElement())
    return out


def dump():
    """The capture with shown_text on of what the clipboard holds."""
    env = dict(calc.env, LANG="C.UTF-8", LC_ALL="C.UTF-8",
               LD_LIBRARY_PATH=tvdriver.LO_PROGRAM)
    p = session.spawn([DUMP, "range", "shown"], env=env, stdout=subprocess.PIPE,
                      stderr=subprocess.DEVNULL)
    out, _ = p.communicate(timeout=120)
    return json.loads(out.decode("utf-8"))


class Models(unittest.TestCase):

    def test_fresh_copies_leave_no_model(self):
        # Each copy's render stays while the copy may be asked again; the
        # next copy's capture closes it, so the count never grows.
        counts = []
        for _ in range(4):
            calcsheet.copy(calc.office, doc, AREA)
            d = dump()
            self.assertEqual((d["rc"], d["rows"], d["cols"]), (0, 5, 4), d["msgs"])
            counts.append(len(models()))
        self.assertEqual(counts[1:], counts[:1] * 3)
        self.assertEqual(calc.office.document_count(), 1)

    def test_users_windowless_model_and_document_stay(self):
        own = calc.office.ctx.ServiceManager.createInstanceWithContext(
            "com.sun.star.sheet.SpreadsheetDocument", calc.office.ctx)
        own.initNew()
        own.Sheets.getByIndex(0).getCellByPosition(0, 0).setString("mine")
        try:
            calcsheet.copy(calc.office, doc, AREA)
            self.assertEqual(dump()["rc"], 0)
            self.assertTrue(any(m == own for m in models()))
            self.assertEqual(own.Sheets.getByIndex(0).getCellByPosition(0, 0).getString(),
                             "mine")
            self.assertIsNotNone(doc.getCurrentController())
        finally:
            own.close(True)

    def test_copy_still_serves_after_capture(self):
        calcsheet.copy(calc.office, doc, AREA)
        first, again = dump(), dump()
        self.assertEqual(first["rc"], 0)
        self.assertEqual(again["cells"], first["cells"])
        target = calc.office.new_doc(hidden=True)
        try:
            calc.office.dispatch(target, ".uno:Paste")
            sh = target.Sheets.getByIndex(0)
            self.assertEqual(sh.getCellByPosition(1, 2).getString(), "x")
            self.assertEqual(sh.getCellByPosition(0, 4).getString(), "see here.")
        finally:
            target.close(True)
        self.assertTrue(calc.alive())


if __name__ == "__main__":
    unittest.main()
