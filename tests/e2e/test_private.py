"""The converters' private ways, tried as an attacker would: the server
reached over the user's own UNO pipe (Connect=pipe) against a real Calc,
and the markup handed to a clipboard manager at the end (Keep=ON).

The file runs as root in a network namespace and a /tmp of its own, so
the port, the pipe's socket and the throw-away user's attempts are the
test's alone; the user is removed at the end.
"""
import os
import pwd
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import calcdriver
calcdriver.private_network(private_tmp=True)
import calcsheet                      # noqa: E402
import tvdriver                       # noqa: E402
from test_calc import SHEET_3X3, EXPECT_3X3, STYLE, WIKI_INI, QUICK   # noqa: E402

PIPE = "[Path]\nConnect=pipe\n"
KEEPER = os.path.join(tvdriver.TESTBIN, "tv-clipkeeper")
PROBE = "tvprobe%d" % (os.getpid() % 100000)   # the throw-away user

# As another user: connect to the socket given; exit 13 when refused by
# permission, 0 when connected, 1 for any other failure.
CONNECT_AS_OTHER = """
import socket, sys
s = socket.socket(socket.AF_UNIX)
try:
    s.connect(sys.argv[1])
except PermissionError:
    sys.exit(13)
except OSError:
    sys.exit(1)
sys.exit(0)
"""

# As another user: a listening socket at the path given, open to all,
# that writes one line per connection it accepts.
PLANTED = """
import os, socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
os.chmod(sys.argv[1], 0o777)
s.listen(8)
print("ready", flush=True)
while True:
    c, _ = s.accept()
    print("connection", flush=True)
    c.close()
"""

session = calc = None
probe = None                          # (uid, gid) of the throw-away user


def setUpModule():
    global session, calc, probe
    if os.geteuid() != 0:
        raise unittest.SkipTest("needs root: a throw-away user is made")
    try:
        subprocess.run(["useradd", "--system", "--no-create-home",
                        "--shell", "/usr/sbin/nologin", PROBE], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pw = pwd.getpwnam(PROBE)
        probe = (pw.pw_uid, pw.pw_gid)
        session = tvdriver.Session()
        calc = calcdriver.Calc(session, drive_pipe="tvdrive")   # no TCP port at all
        doc = calc.office.new_doc()
        calcsheet.build(doc, SHEET_3X3)
        calc.sheets = {"3x3": doc}
        calc.own_docs = calc.office.document_count()
    except Exception:
        tearDownModule()
        raise


def tearDownModule():
    if calc is not None:
        calc.close()
    if session is not None:
        session.close()
    if probe is not None:
        subprocess.run(["userdel", PROBE], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


def as_probe(code, *args, **kw):
    """Run python code as the throw-away user."""
    return subprocess.Popen(
        ["setpriv", "--reuid=%d" % probe[0], "--regid=%d" % probe[1], "--clear-groups",
         "--", "/usr/bin/python3", "-c", code] + list(args), **kw)


def tcp_listeners():
    """The listening TCP sockets of the namespace, as "address:port" hex."""
    out = []
    for name in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(name) as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[3] == "0A":                # LISTEN
                    out.append(fields[1])
    return out


class Recorder:
    """A foreign listener on TCP port 2083 that records every connection."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", calcdriver.SERVER_PORT))
        self.sock.listen(16)
        self.sock.settimeout(0.2)
        self.received = []                           # bytes of each connection
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while not self.stop.is_set():
            try:
                c, _ = self.sock.accept()
            except OSError:
                continue
            c.settimeout(0.5)
            try:
                self.received.append(c.recv(65536))
            except OSError:
                self.received.append(b"")
            c.close()

    def close(self):
        self.stop.set()
        self.thread.join(5)
        self.sock.close()


def convert(program, settings):
    calcsheet.copy(calc.office, calc.sheets["3x3"], "A1:C3")
    return calc.convert(program, settings, target="STRING")


class Pipe(unittest.TestCase):
    """Connect=pipe against the real Calc, in the order the names give."""

    def test_1_planted_socket_never_used(self):
        # Before the user's server makes the pipe, another user places a
        # listening socket under its name: the converter never connects
        # to it, and ends as when no server answers.
        path = calcdriver.pipe_path(calcdriver.converter_pipe())
        planted = as_probe(PLANTED, path, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        home = tempfile.mkdtemp(prefix="tvhome-")     # the started server stays apart
        try:
            self.assertEqual(planted.stdout.readline(), b"ready\n")
            self.assertEqual(os.stat(path).st_uid, probe[0])
            calcsheet.copy(calc.office, calc.sheets["3x3"], "A1:C3")
            p = calc.run("tabvue-html", settings=STYLE + QUICK + PIPE, env={"HOME": home})
            self.assertEqual(p.wait_message(60), 35)    # no server answered
            p.answer(ok=True)
            self.assertEqual(p.wait_exit(30), 0)
            self.assertEqual(p.messages, [35])
        finally:
            planted.kill()
            out, _ = planted.communicate(timeout=10)
            calc.reap()
            shutil.rmtree(home, ignore_errors=True)
            if os.path.exists(path):
                os.unlink(path)
        self.assertEqual(out.count(b"connection"), 0)

    def test_2_converts_over_the_pipe(self):
        # A foreign listener holds port 2083; the converters start the
        # server over the pipe (handed over to the running Calc) and never
        # talk to the port.  The markup is exact.
        rec = Recorder()
        try:
            for i, (program, case, settings) in enumerate((
                    ("tabvue-html", "html-style", STYLE + PIPE),
                    ("tabvue-wiki", "wiki", WIKI_INI + QUICK + PIPE))):
                with self.subTest(program):
                    msgs, markup, rc = convert(program, settings)
                    self.assertEqual((msgs, markup, rc), ([0], EXPECT_3X3[case], 0))
                    self.assertEqual(calc.reap(), ["soffice.bin"] if i == 0 else [])
                    self.assertEqual(calc.office.document_count(), calc.own_docs)
        finally:
            rec.close()
        self.assertEqual(rec.received, [])

    def test_3_nothing_on_tcp_and_closed_to_others(self):
        # After the conversions the user's LibreOffice listens on no TCP
        # port, and its pipe refuses another user.
        self.assertTrue(calcdriver.pipe_open(calcdriver.converter_pipe()))
        self.assertEqual(tcp_listeners(), [])
        path = calcdriver.pipe_path(calcdriver.converter_pipe())
        st = os.stat(path)
        self.assertEqual((st.st_uid, oct(st.st_mode & 0o777)), (os.getuid(), "0o755"))
        other = as_probe(CONNECT_AS_OTHER, path)
        self.assertEqual(other.wait(30), 13)            # EACCES
        with self.subTest("own user can"):
            mine = subprocess.run(["/usr/bin/python3", "-c", CONNECT_AS_OTHER, path],
                                  timeout=30)
            self.assertEqual(mine.returncode, 0)


TEXT = "名前\tA & B\r\n日本 語\t<x>\r\n"
HTML_INI = "[Log]\nTime=OFF\n[Param]\nhtmlversion=5\nline_width_yn=ON\n"
KEEP = "[Clipboard]\nKeep=ON\n"
TARGETS = ("UTF8_STRING", "STRING", "COMPOUND_TEXT", "TEXT")


class Keep(unittest.TestCase):
    """Keep=ON hands the markup to a clipboard manager when the program ends."""

    def tearDown(self):
        session.clip_clear()

    def manager(self, mode):
        m = session.spawn([KEEPER, mode], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(m.stdout.readline(), b"managing\n")
        return m

    def run_once(self, settings):
        """Convert TEXT, read every target at the closing message, press
        OK.  Returns (what was read, seconds from OK to the exit, status)."""
        session.clip_set(TEXT)
        p = session.run("tabvue-html", settings=settings)
        self.assertEqual(p.wait_message(), 2)
        p.answer(ok=True)
        self.assertEqual(p.wait_message(), 0)
        seen = {t: session.clip_get(t) for t in TARGETS}
        p.answer(ok=True)
        rc = p.wait_exit()
        return seen, time.monotonic() - p.steps["answered"], rc

    def test_hand_over(self):
        # (id, manager mode or None, settings, handed on, longest OK-to-exit)
        cases = [
            ("keep", "keep", HTML_INI + KEEP, True, 1.0),
            ("no-key", "keep", HTML_INI, False, 0.6),
            ("no-manager", None, HTML_INI + KEEP, False, 0.6),
            ("refused", "refuse", HTML_INI + KEEP, False, 0.6),
            ("silent", "mute", HTML_INI + KEEP, False, 2.0),
        ]
        for cid, mode, settings, kept, longest in cases:
            with self.subTest(cid):
                m = self.manager(mode) if mode else None
                try:
                    seen, secs, rc = self.run_once(settings)
                    self.assertEqual(rc, 0)
                    self.assertTrue(all(seen[t] for t in TARGETS), seen)
                    self.assertIn("&nbsp;&amp;&nbsp;", seen["UTF8_STRING"].decode("utf-8"))
                    after = {t: session.clip_get(t, timeout=10) for t in TARGETS}
                    self.assertEqual(after, seen if kept else dict.fromkeys(TARGETS))
                    self.assertLess(secs, longest)
                    if mode == "mute":
                        self.assertGreater(secs, 0.9)       # the whole bounded wait
                    print("\n%s: OK to exit %.3f s" % (cid, secs), file=sys.stderr)
                finally:
                    if m is not None:
                        m.kill()
                        m.wait(5)


def load_tests(loader, tests, pattern):
    suite = unittest.TestSuite()
    for case in (Pipe, Keep):
        suite.addTests(loader.loadTestsFromTestCase(case))
    return suite


if __name__ == "__main__":
    unittest.main(verbosity=2)
