"""One visible Calc for a test suite, on top of tvdriver's private Xvfb.

    calcdriver.private_network()       # first thing: own network namespace
    s = tvdriver.Session()
    calc = calcdriver.Calc(s)          # Calc driven on port 2084
    calc = calcdriver.Calc(s, drive_pipe="tvdrive")   # ... or over a UNO pipe
    calc.listen()                      # ... and answering on 2083 and on the
                                       # converters' pipe too
    doc = calc.office.new_doc()        # calcsheet.Office of that Calc
    calcsheet.build(doc, SHEET); calcsheet.copy(calc.office, doc, "A1:C3")
    p = calc.run("tabvue-html", settings=...)   # same HOME as the Calc
    msgs, markup, rc = calc.convert("tabvue-html", settings=...)   # run, answer, read
    calc.orphans()                     # processes left behind by the run
    calc.close()                       # Calc killed by PID, HOME removed

The Calc does not answer on port 2083 until listen() (or a converter's
own server start, which hands its accept over to the running Calc
through the profile's pipe) makes it.  Port 2083 is machine-wide, so
the suite runs in a network namespace of its own: private_network()
re-executes the script under `unshare -n` with the loopback up.  A UNO
pipe is a socket in /tmp, machine-wide too -- and the shipped settings
reach the server over the converters' pipe -- so it also gives the
script a mount namespace with a /tmp of its own: another office serving
that pipe (a Calc of the user's, another suite's) never answers the
suite's converters.  The script also becomes a child subreaper, so a
server that a converter starts in the background ends up as our child
and can be found and killed by PID.
"""
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import tvdriver
import calcsheet

SOFFICE = os.path.join(tvdriver.LO_PROGRAM, "soffice.bin")
ACCEPT = "--accept=socket,host=localhost,port=%d;urp;StarOffice.ServiceManager"
PIPE_ACCEPT = "--accept=pipe,name=%s;urp;StarOffice.ServiceManager"
SERVER_PORT = 2083          # where the converters look for the server
DRIVE_PORT = 2084           # where the tests drive the Calc
RESTART = 81                # soffice.bin's exit status after creating a profile
PR_SET_CHILD_SUBREAPER = 36


OUTER_TMP = "/run/tabvue-outer-tmp"   # where the outer /tmp stays reachable


def kept_under_tmp():
    """The top folders under /tmp that the script needs: its own, the
    sources, the build and the current folder (a checkout may live in
    /tmp)."""
    paths = [os.path.abspath(sys.argv[0]), os.getcwd()]
    paths += [os.environ[k] for k in ("TV_SOURCE", "TV_BIN", "TV_TESTBIN", "TV_DEMO_SHOTS")
              if k in os.environ]
    paths += os.environ.get("PYTHONPATH", "").split(":")
    tops = set()
    for p in paths:
        parts = os.path.abspath(p).split(os.sep) if p else []
        if len(parts) > 2 and parts[1] == "tmp":
            tops.add(parts[2])
    return sorted(tops)


def private_tmp_setup():
    """Shell commands giving the mount namespace an empty /tmp of its own,
    with the folders the script needs bound back from the outer one."""
    cmds = ["mkdir -p %s" % OUTER_TMP, "mount --bind /tmp %s" % OUTER_TMP,
            "mount -t tmpfs -o mode=1777 tvtmp /tmp"]
    for top in kept_under_tmp():
        cmds.append("mkdir -p '/tmp/%s' && mount --bind '%s/%s' '/tmp/%s'"
                    % (top, OUTER_TMP, top, top))
    return " && ".join(cmds)


def private_network(private_tmp=True):
    """Re-run the current script in a network namespace of its own and,
    unless private_tmp is false, in a mount namespace with an empty /tmp
    of its own (but for the folders of the checkout and build, when they
    are there)."""
    if os.environ.get("TV_NETNS") != "1":
        env = dict(os.environ, TV_NETNS="1")
        unshare = ["unshare", "-n"] if os.geteuid() == 0 else ["unshare", "-r", "-n"]
        setup = "ip link set lo up"
        if private_tmp:
            unshare.append("-m")
            setup += " && " + private_tmp_setup()
        os.execvpe(unshare[0], unshare + [
            "--", "/bin/sh", "-c", setup + ' && exec "$0" "$@"',
            sys.executable] + sys.argv, env)
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def children():
    """PIDs of our direct children, zombies included, with their names.
    The office's own short-lived helpers (the signature tools it runs once
    when it first loads a document package) end as zombies re-parented
    to us: those are not left behind, and are left out."""
    me = os.getpid()
    out = {}
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % d) as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        state, ppid = stat[stat.rindex(")") + 2:].split()[:2]
        if state == "Z" and not name.startswith("soffice"):
            continue
        if int(ppid) == me:
            out[int(d)] = name
    return out


def pipe_path(name, uid=None):
    """The socket of the UNO pipe name of user uid (default: ours)."""
    return "/tmp/OSL_PIPE_%d_%s" % (os.getuid() if uid is None else uid, name)


def converter_pipe():
    """The name of the pipe the converters use with Connect=pipe."""
    return "tabvue_%d" % os.getuid()


def pipe_open(name):
    """Does something accept on the UNO pipe name?"""
    import socket
    s = socket.socket(socket.AF_UNIX)
    try:
        s.settimeout(1)
        s.connect(pipe_path(name))
        return True
    except OSError:
        return False
    finally:
        s.close()


def port_open(port=SERVER_PORT):
    import socket
    s = socket.socket()
    try:
        s.settimeout(1)
        s.connect(("127.0.0.1", port))
        return True
    except OSError:
        return False
    finally:
        s.close()


class Calc:
    """A visible Calc under the session's display and a private HOME."""

    def __init__(self, session, timeout=120, drive_pipe=None):
        self.session = session
        self.drive_pipe = drive_pipe       # None: driven on DRIVE_PORT
        self.piped = False                 # listen() had the converters' pipe served
        self.home = tempfile.mkdtemp(prefix="tvcalc-")
        self.env = {"HOME": self.home, "SAL_USE_VCLPLUGIN": "gen"}
        self.proc = None
        self.office = None
        self.known = set()
        try:
            self._start(timeout)
        except Exception:
            self.close()
            raise

    def _start(self, timeout):
        end = time.time() + timeout
        while True:
            accept = (ACCEPT % DRIVE_PORT if self.drive_pipe is None
                      else PIPE_ACCEPT % self.drive_pipe)
            self.proc = self.session.spawn(
                [SOFFICE, "--calc", "--norestore", "--nologo", "--nodefault",
                 "--nolockcheck", accept], env=self.env,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.known.add(self.proc.pid)
            ok = tvdriver.wait_until(lambda: self._driven() or self.proc.poll() is not None,
                                     max(1, end - time.time()), 0.2, "Calc to listen")
            if self.proc.poll() is None and ok:
                break
            if self.proc.returncode != RESTART or time.time() > end:
                raise RuntimeError("Calc ended with %s" % self.proc.returncode)
        self.office = calcsheet.Office(DRIVE_PORT, timeout=max(5, end - time.time()),
                                       pipe=self.drive_pipe)

    def _driven(self):
        """Does the Calc accept where the tests drive it?"""
        if self.drive_pipe is None:
            return port_open(DRIVE_PORT)
        return pipe_open(self.drive_pipe)

    def listen(self, timeout=30):
        """Make the Calc answer where the converters look for a server,
        the way a converter does: on port 2083, and on the converters' own
        pipe (their Connect=pipe).  A second soffice.bin with the same
        HOME hands each accept over."""
        for accept, served in ((ACCEPT % SERVER_PORT, port_open),
                               (PIPE_ACCEPT % converter_pipe(),
                                lambda: pipe_open(converter_pipe()))):
            if served():
                continue
            p = self.session.spawn([SOFFICE, "--headless", "--nofirststartwizard", accept],
                                   env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
            self.known.add(p.pid)
            tvdriver.wait_until(served, timeout, 0.2, "Calc to answer: " + accept)
            p.wait(timeout)
        self.piped = True

    @property
    def pid(self):
        return self.proc.pid

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def run(self, program, env=None, **kw):
        """Start a converter with the Calc's HOME (see tvdriver.Session.run)."""
        e = dict(self.env)
        if env:
            e.update(env)
        p = self.session.run(program, env=e, **kw)
        self.known.add(p.proc.pid)
        return p

    def convert(self, program, settings, answers=(), env=None, timeout=60,
                target="UTF8_STRING"):
        """Run a converter on the clipboard and answer its dialogs: OK to
        the closing message (0 or 1) once the markup is read from the
        clipboard as target, answers[i] (True OK, False Cancel) to the
        i-th other one.  Returns (messages, markup or None, exit status)."""
        p = self.run(program, settings=settings, env=env)
        markup, asked = None, 0
        try:
            while True:
                try:
                    n = p.wait_message(timeout)
                except RuntimeError:
                    break                               # ended
                if n in (0, 1):
                    raw = self.session.clip_get(target)
                    markup = raw.decode("utf-8") if raw is not None else None
                    p.answer(ok=True)
                else:
                    p.answer(ok=answers[asked] if asked < len(answers) else True)
                    asked += 1
            return p.messages, markup, p.wait_exit(timeout)
        finally:
            p.kill()

    def orphans(self):
        """Children we did not start ourselves: servers run in the
        background by a converter and re-parented to us."""
        known = self.known | {p.pid for p in self.session.procs}
        return {pid: n for pid, n in children().items() if pid not in known}

    def reap(self):
        """Kill and collect the orphans; return their names."""
        names = []
        for pid, name in self.orphans().items():
            names.append(name)
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            try:
                os.waitpid(pid, 0)
            except ChildProcessError:
                pass
        return names

    def restart(self, timeout=120):
        """A new Calc on the same HOME after the old one was killed."""
        self.office = None
        if self.alive():
            self.proc.kill()
        if self.proc is not None:
            self.proc.wait(10)
        self._start(timeout)

    def scratch_count(self):
        """Documents the Calc holds besides those the test opened."""
        return self.office.document_count()

    def close_documents(self):
        for d in self.office.documents():
            try:
                d.close(False)
            except Exception:
                pass

    def close(self):
        self.office = None
        if self.proc is not None and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(10)
        self.reap()
        shutil.rmtree(self.home, ignore_errors=True)
        # The ended Calc leaves the pipe's socket in /tmp: remove it when dead.
        if self.piped and not pipe_open(converter_pipe()):
            try:
                os.unlink(pipe_path(converter_pipe()))
            except OSError:
                pass
