"""The office goes away while a converter works with it, at each step of
the bridge: right after the connection, during the paste, the capture,
the colours, the hidden lines and the close.

Each converter is stopped at a step's end (TABVUE_TRACE_STOP), the world
changed, and the converter continued:
- the real Calc is killed and reaped, over the TCP port and over the
  user's own pipe: the converter learns it from the closed connection;
- the converter's pipe leads through a relay to the Calc, and the relay
  stops reading from the converter while the converter cannot see it:
  the converter's next write goes to a connection nobody reads, as when
  the office dies under a call, which is where SIGPIPE ended the process.
  The capture dump tool, the bridge without GTK+, goes the same way.
Either way the conversion ends with the message of the step it reached,
exit status 0 and nothing of its own on the clipboard.  The file runs in
a network namespace and a /tmp of its own.
"""
import json
import os
import signal
import socket
import subprocess
import threading
import unittest

import calcdriver
calcdriver.private_network(private_tmp=True)
import calcsheet                      # noqa: E402
import tvdriver                       # noqa: E402
from test_colors import add_cond      # noqa: E402

MSG_CONV_FAIL = 5
RC_OFFICE = 110
DUMP = os.path.join(tvdriver.TESTBIN, "tv-capturedump")
DRIVE_PIPE = "tvdrive"

# The step the converter stops after, what the office is in the middle
# of when it goes, and the message of the stage the bridge is at.
STAGES = [
    # stop after    the office goes during               message
    ("connect",     "the scratch document's opening",    MSG_CONV_FAIL),
    ("scratch",     "the paste",                         MSG_CONV_FAIL),
    ("paste",       "the capture",                       MSG_CONV_FAIL),
    ("conditions",  "the number colours",                MSG_CONV_FAIL),
    ("capture",     "the hidden lines",                  MSG_CONV_FAIL),
    ("hidden",      "the close",                         MSG_CONV_FAIL),
]

WAYS = [
    # name   [Path] section
    ("tcp",  ""),
    ("pipe", "[Path]\nConnect=pipe\n"),
]

SETTINGS = "[Param]\nshown_text=ON\nno_wait=ON\nlink_yn=ON\n"

# A block with a link, a conditional colour and a hidden row, so that
# every step of the bridge has work to do.
SHEET = {"cells": {
    "A1": ("名前", {}), "B1": ("値", {}),
    "A2": ("alpha", {}), "B2": ("-5", {}),
    "A3": ("hidden", {}), "B3": ("7", {}),
    "A4": ("gamma", {}), "B4": ("12", {}),
}}

session = calc = None


def setUpModule():
    global session
    session = tvdriver.Session()


def tearDownModule():
    if calc is not None:
        calc.close()
    if session is not None:
        session.close()


def office_up(listen):
    """A Calc driven over DRIVE_PIPE -- a fresh one after a kill -- with
    the block copied; answering the converters too when listen is true."""
    global calc
    if calc is None:
        calc = calcdriver.Calc(session, drive_pipe=DRIVE_PIPE)
    elif not calc.alive():
        calc.restart()
    if listen:
        calc.listen()
    doc = calc.office.new_doc()
    calcsheet.build(doc, SHEET)
    calcsheet.linked(doc, "A4", ["see ", ("gamma", "https://example.org/g")])
    sh = doc.Sheets.getByIndex(0)
    add_cond(doc, sh, "B2:B4", [(0, {"Operator": 5, "Formula1": "0",
                                     "StyleName": "Bad"})])   # LESS than 0
    sh.getCellRangeByName("A3").Rows.IsVisible = False
    calcsheet.copy(calc.office, doc, "A1:B4")


def office_kill():
    """Kill the Calc and every server it left, and wait until they are gone."""
    calc.office = None
    calc.proc.send_signal(signal.SIGKILL)
    calc.proc.wait(10)
    calc.reap()


class Relay:
    """The converters' pipe, relayed to the Calc's DRIVE_PIPE, one
    connection at a time; cut() stops reading from the converter (the
    converter's writes then fail at once) and drops the Calc's side."""

    def __init__(self):
        self.path = calcdriver.pipe_path(calcdriver.converter_pipe())
        if os.path.exists(self.path):
            os.unlink(self.path)
        self.server = socket.socket(socket.AF_UNIX)
        self.server.bind(self.path)
        self.server.listen(4)
        self.pairs = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conv, _ = self.server.accept()
            except OSError:
                return
            office = socket.socket(socket.AF_UNIX)
            office.connect(calcdriver.pipe_path(DRIVE_PIPE))
            self.pairs.append((conv, office))
            for a, b in ((conv, office), (office, conv)):
                threading.Thread(target=self._pump, args=(a, b), daemon=True).start()

    @staticmethod
    def _pump(src, dst):
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                dst.sendall(data)
        except OSError:
            pass

    def cut(self):
        for conv, office in self.pairs:
            conv.shutdown(socket.SHUT_RD)
            office.close()

    def drop(self):
        for conv, _ in self.pairs:
            conv.close()
        self.pairs = []

    def close(self):
        self.drop()
        self.server.close()
        os.unlink(self.path)


def stopped(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0] == "T"


class OfficeGone(unittest.TestCase):

    def converter_at(self, path, stop):
        """A converter started on the copied block, stopped after step stop."""
        p = calc.run("tabvue-html", settings=path + SETTINGS,
                     env={"TABVUE_TRACE_STOP": stop})
        tvdriver.wait_until(lambda: stopped(p.pid) or p.proc.poll() is not None,
                            60, what="converter to stop at %s: %s" % (stop, p.stderr_lines[-4:]))
        self.assertIsNone(p.proc.poll(), p.stderr_lines[-5:])
        return p

    def ends_with(self, p, msg):
        """The converter, continued, shows msg alone, claims nothing and
        exits with status 0."""
        os.kill(p.pid, signal.SIGCONT)
        self.assertEqual(p.wait_message(60), msg, p.stderr_lines[-5:])
        clip = session.clip_get("UTF8_STRING", timeout=10)
        self.assertFalse(clip and b"<TABLE" in clip.upper(), "markup on the clipboard")
        p.answer(ok=True)
        self.assertEqual(p.wait_exit(30), 0)
        self.assertEqual(p.messages, [msg])
        self.assertNotIn("claim", p.steps)

    def dump_at(self, stop):
        """The capture dump tool -- the bridge in a program without GTK+,
        which leaves SIGPIPE as it finds it -- stopped after step stop."""
        env = dict(calc.env, LD_LIBRARY_PATH=tvdriver.LO_PROGRAM, TABVUE_TRACE="1",
                   TABVUE_TRACE_STOP=stop)
        p = session.spawn([DUMP, "range", "shown", "pipe"], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        tvdriver.wait_until(lambda: stopped(p.pid) or p.poll() is not None,
                            60, what="dump tool to stop at " + stop)
        self.assertIsNone(p.poll())
        return p

    def test_1_write_to_a_connection_nobody_reads(self):
        office_up(listen=False)
        relay = Relay()
        try:
            for stop, during, msg in STAGES:
                with self.subTest(program="tv-capturedump", dies_during=during):
                    p = self.dump_at(stop)
                    try:
                        relay.cut()
                        os.kill(p.pid, signal.SIGCONT)
                        out, _ = p.communicate(timeout=60)
                        self.assertEqual(p.returncode, 0)
                        self.assertEqual(json.loads(out)["rc"], RC_OFFICE)
                    finally:
                        p.kill()
                        relay.drop()
                with self.subTest(program="tabvue-html", dies_during=during):
                    p = self.converter_at("[Path]\nConnect=pipe\n", stop)
                    try:
                        relay.cut()
                        self.ends_with(p, msg)
                    finally:
                        p.kill()
                        relay.drop()
        finally:
            relay.close()

    def test_2_office_killed(self):
        for way, path in WAYS:
            for stop, during, msg in STAGES:
                with self.subTest(way=way, dies_during=during):
                    office_up(listen=True)
                    p = self.converter_at(path, stop)
                    try:
                        office_kill()
                        self.ends_with(p, msg)
                    finally:
                        p.kill()


if __name__ == "__main__":
    unittest.main(verbosity=2)
