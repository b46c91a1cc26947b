"""Tabvue as a user installs it, and with no LD_LIBRARY_PATH anywhere.

MakeInstall: `cmake --install` (what `make install` runs) into a DESTDIR
and a prefix whose folder names hold spaces, quotes, "$" and "%": the
layout, the links to the settings, the commands in <prefix>/bin and the
menu entries' Exec lines name the prefix exactly; installed into such a
prefix, the HTML command and a dialect's menu entry convert tab-separated
text, and a link to the program in a folder without settings shows
message 31.

Package (root only, as in CI): packaging/build-deb makes the .deb of the
build, packaging/check-deb passes it (lintian without errors,
desktop-file-validate on every entry), `apt-get install ./tabvue_*.deb`
installs it into this machine, a range copied in a real Calc is converted
by the installed `tabvue-html` and by the MediaWiki and GFM converters
started through their menu entries' Exec lines, the markup on the
clipboard being what the built programs make of the same range with the
same settings; then `apt-get purge` removes it, and the machine's
packages and the package's paths are as they were before.  The times of
the steps go to standard error.

The file runs in a network namespace and a /tmp of its own, so the
port, the converters' pipe and the Calc are the test's alone.
"""
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import calcdriver
calcdriver.private_network(private_tmp=True)
import calcsheet                      # noqa: E402
import tvdriver                       # noqa: E402
from test_calc import SHEET_3X3       # noqa: E402

SOURCE = tvdriver.SOURCE
BUILD = os.path.dirname(tvdriver.BIN)
DIALECTS = sorted(f[len("TabvueWiki-"):-len(".ini")]
                  for f in os.listdir(os.path.join(SOURCE, "settings"))
                  if f.startswith("TabvueWiki-") and f.endswith(".ini"))
PROGRAMS = ("tabvue-html", "tabvue-wiki", "tabvue-launch", "tabvue-envcheck")
TEXT = "品名\t数量\r\nりんご\t12\r\n"          # plain text: two rows, two columns

APT_ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
APT_OPTS = ["-y", "-q", "-o", "DPkg::Lock::Timeout=300"]


def read_settings(name):
    with open(os.path.join(SOURCE, "settings", name), encoding="utf-8", newline="") as f:
        return f.read()


def desktop_entry(path):
    """The keys of a .desktop file's [Desktop Entry] group."""
    keys, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                k, v = line.split("=", 1)
                keys[k.strip()] = v.strip()
    return keys


def exec_argv(value):
    """The command line of an Exec value, read as desktop entries are
    read: the string escapes first, then the quoting
    (double quotes, in which \\ escapes " ` $ \\), then the field codes
    (%% is a "%"; the others name files or URLs and are dropped)."""
    s, i = "", 0
    while i < len(value):
        c = value[i]
        if c == "\\" and i + 1 < len(value):
            s += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(
                value[i + 1], "\\" + value[i + 1])
            i += 2
        else:
            s += c
            i += 1
    argv, word, quoted, started, i = [], "", False, False, 0
    while i < len(s):
        c = s[i]
        if quoted:
            if c == "\\" and i + 1 < len(s) and s[i + 1] in "\"`$\\":
                word += s[i + 1]
                i += 1
            elif c == '"':
                quoted = False
            else:
                word += c
        elif c == '"':
            quoted, started = True, True
        elif c == " ":
            if started:
                argv.append(word)
            word, started = "", False
        else:
            word += c
            started = True
        i += 1
    assert not quoted, "unterminated quote in Exec: " + value
    if started:
        argv.append(word)
    out = []
    for a in argv:
        if a in ("%f", "%F", "%u", "%U", "%i", "%c", "%k"):
            continue
        out.append(a.replace("%%", "%"))
    return out


def wrapper_target(path):
    """The program a command in <prefix>/bin starts: its exec line, read
    as the shell reads it."""
    with open(path, encoding="utf-8") as f:
        lines = [l for l in f.read().splitlines() if l.startswith("exec ")]
    assert len(lines) == 1, lines
    words = shlex.split(lines[0])
    assert words[0] == "exec" and words[2:] == ["$@"], words
    return words[1]


def start(session, argv, env=None, cwd=None):
    """Start an installed program as a desktop or a shell would: argv as
    given (a bare name goes through PATH), no LD_LIBRARY_PATH."""
    e = dict(session.env)
    e.pop("LD_LIBRARY_PATH", None)
    e.update({"TABVUE_TRACE": "1", "LANG": "C.UTF-8"})
    if env:
        e.update(env)
    proc = subprocess.Popen(argv, env=e, cwd=cwd or session.tmp,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    session.procs.append(proc)
    return tvdriver.Prog(session, proc, cwd)


def descendants(pid):
    """The processes below pid."""
    tree = {}
    for d in os.listdir("/proc"):
        if d.isdigit():
            try:
                with open("/proc/%s/stat" % d) as f:
                    st = f.read()
            except OSError:
                continue
            tree.setdefault(int(st[st.rindex(")") + 2:].split()[1]), []).append(int(d))
    out, todo = [], list(tree.get(pid, []))
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(tree.get(p, []))
    return out


def program_name(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return ""


def converse(prog, timeout=120, stop_at=None):
    """Answer every dialog with OK, reading the clipboard at the closing
    message (0 or 1).  With stop_at, kill the program when that message
    shows instead.  Returns (messages, markup or None, exit status)."""
    markup = None
    try:
        while True:
            try:
                n = prog.wait_message(timeout)
            except RuntimeError:
                break                                   # ended
            if prog.pid == prog.proc.pid:        # started through tabvue-launch?
                below = [p for p in descendants(prog.proc.pid)
                         if program_name(p) == "tabvue-html"]
                if below:
                    prog.pid = below[0]             # its dialogs are the converter's
            if n == stop_at:
                prog.kill()
                return prog.messages, None, None
            if n in (0, 1):
                raw = prog.session.clip_get("UTF8_STRING")
                markup = raw.decode("utf-8") if raw is not None else None
            prog.answer(ok=True)
        return prog.messages, markup, prog.wait_exit(30)
    finally:
        prog.kill()


class Timer:
    def __init__(self):
        self.t0 = time.monotonic()
        self.steps = []

    def step(self, name, since):
        self.steps.append((name, time.monotonic() - since))

    def report(self, what):
        parts = ", ".join("%s %.1f s" % s for s in self.steps)
        print("\n%s: %s; total %.1f s" % (what, parts, time.monotonic() - self.t0),
              file=sys.stderr, flush=True)


@unittest.skipUnless(os.path.exists(os.path.join(BUILD, "cmake_install.cmake")),
                     "no CMake build folder beside TV_BIN")
class MakeInstall(unittest.TestCase):
    """The install rules with awkward folder names."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="tvinst-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def install(self, prefix, destdir=None):
        env = dict(os.environ)
        env.pop("DESTDIR", None)
        if destdir is not None:
            env["DESTDIR"] = destdir
        r = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], env=env,
                           capture_output=True, timeout=300)
        self.assertEqual(r.returncode, 0, r.stderr.decode("utf-8", "replace"))

    def check_tree(self, root, prefix, confdir):
        """The tree under root (DESTDIR + prefix) as installed for prefix."""
        pkg = os.path.join(prefix, "lib", "tabvue")
        rpkg = root + "/lib/tabvue"
        for p in PROGRAMS:
            self.assertTrue(os.access(os.path.join(rpkg, p), os.X_OK), p)
        self.assertEqual(os.readlink(rpkg + "/TabvueHtml.ini"), confdir + "/TabvueHtml.ini")
        for d in DIALECTS:
            self.assertEqual(os.readlink("%s/%s/tabvue-wiki" % (rpkg, d)), "../tabvue-wiki")
            self.assertEqual(os.readlink("%s/%s/TabvueWiki.ini" % (rpkg, d)),
                             "%s/TabvueWiki-%s.ini" % (confdir, d))
            self.assertEqual(wrapper_target("%s/bin/tabvue-wiki-%s" % (root, d)),
                             "%s/%s/tabvue-wiki" % (pkg, d))
            entry = desktop_entry("%s/share/applications/tabvue-wiki-%s.desktop" % (root, d))
            self.assertEqual(exec_argv(entry["Exec"]), ["%s/%s/tabvue-wiki" % (pkg, d)])
            self.assertTrue(os.path.exists("%s/share/man/man1/tabvue-wiki-%s.1" % (root, d)))
        for p in ("tabvue-html", "tabvue-launch", "tabvue-envcheck"):
            self.assertEqual(wrapper_target("%s/bin/%s" % (root, p)), "%s/%s" % (pkg, p))
            self.assertTrue(os.path.exists("%s/share/man/man1/%s.1" % (root, p)))
        entry = desktop_entry(root + "/share/applications/tabvue-html.desktop")
        self.assertEqual(exec_argv(entry["Exec"]), [pkg + "/tabvue-html"])
        self.assertEqual(entry["Categories"], "Office;")
        for f in os.listdir(root + "/share/applications"):
            r = subprocess.run(["desktop-file-validate", os.path.join(root, "share",
                                                                      "applications", f)],
                               capture_output=True, timeout=60)
            self.assertEqual((r.returncode, r.stdout + r.stderr), (0, b""), f)

    def test_awkward_destdir_and_prefix(self):
        destdir = os.path.join(self.tmp, "dest dir 'single' \"double\"")
        prefix = "/opt/tabvue pre'fix \"q\" $HOME %d"
        self.install(prefix, destdir)
        root = destdir + prefix
        confdir = prefix + "/etc/tabvue"
        self.check_tree(root, prefix, confdir)
        for d in DIALECTS:
            self.assertEqual(os.listdir(destdir + confdir).count("TabvueWiki-%s.ini" % d), 1)
        # Nothing landed outside DESTDIR.
        self.assertFalse(os.path.exists(prefix))

    def test_awkward_prefix_runs(self):
        prefix = os.path.join(self.tmp, "pre fix 'it''s' \"q\" $x %y")
        self.install(prefix)
        self.check_tree(prefix, prefix, prefix + "/etc/tabvue")
        s = tvdriver.Session()
        try:
            env = {"PATH": prefix + "/bin:" + os.environ.get("PATH", "/usr/bin:/bin")}
            # The HTML command through PATH, then the MediaWiki and GFM
            # menu entries: plain text, the border question, the table.
            runs = [("tabvue-html", ["tabvue-html"], "<TABLE"),
                    ("tabvue-launch", ["tabvue-launch"], "<TABLE")]
            for d, head in (("mediawiki", "{|"), ("gfm", "|")):
                entry = desktop_entry(prefix + "/share/applications/tabvue-wiki-%s.desktop" % d)
                runs.append((d, exec_argv(entry["Exec"]), head))
            for cid, argv, head in runs:
                with self.subTest(cid):
                    s.clip_set(TEXT)
                    msgs, markup, rc = converse(start(s, argv, env=env))
                    s.clip_clear()
                    self.assertEqual((msgs, rc), ([2, 1], 0), cid)
                    self.assertTrue(markup.startswith(head), markup)
                    for word in ("品名", "数量", "りんご", "12"):
                        self.assertIn(word, markup)
            # Started through a link in a folder without a settings file.
            bare = os.path.join(s.tmp, "no settings 'here'")
            os.makedirs(bare)
            os.symlink(prefix + "/lib/tabvue/tabvue-wiki", bare + "/tabvue-wiki")
            s.clip_set(TEXT)
            msgs, markup, rc = converse(start(s, [bare + "/tabvue-wiki"]))
            self.assertEqual((msgs, rc), ([31, 2, 1], 0))
            self.assertEqual(markup, "品名数量\nりんご12\n")
        finally:
            s.close()


def real_root():
    """Root of the machine, not only of a user namespace of our own."""
    try:
        with open("/proc/self/uid_map") as f:
            first = f.read().split()
    except OSError:
        return False
    return os.geteuid() == 0 and first[:2] == ["0", "0"]


def installed_packages():
    """Every package dpkg has on the machine (installed, or its
    configuration files kept): "name:arch<TAB>version<TAB>status"."""
    r = subprocess.run(["dpkg-query", "-W", "-f", "${Package}:${Architecture}\t${Version}\t"
                        "${db:Status-Abbrev}\n"], capture_output=True, timeout=120, check=True)
    lines = {l.strip() for l in r.stdout.decode().splitlines()}
    return {l for l in lines if l.split("\t")[-1][1:2] != "n"}     # not "not-installed"


def package_state():
    """dpkg's word on tabvue ("ii" installed, "rc" its configuration
    files left, ...): "" when nothing of it is on the machine."""
    r = subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Abbrev}", "tabvue"],
                       capture_output=True, timeout=60)
    state = r.stdout.decode().strip() if r.returncode == 0 else ""
    return "" if state[1:2] == "n" else state


PATHS = ["/usr/lib/tabvue", "/etc/tabvue", "/usr/share/doc/tabvue",
         "/usr/share/lintian/overrides/tabvue"] + \
    ["/usr/bin/" + c for c in ("tabvue-html", "tabvue-launch", "tabvue-envcheck")] + \
    ["/usr/bin/tabvue-wiki-" + d for d in DIALECTS] + \
    ["/usr/share/applications/tabvue-html.desktop"] + \
    ["/usr/share/applications/tabvue-wiki-%s.desktop" % d for d in DIALECTS] + \
    ["/usr/share/man/man1/%s.1.gz" % p for p in PROGRAMS]


@unittest.skipUnless(os.path.exists(os.path.join(BUILD, "cmake_install.cmake")),
                     "no CMake build folder beside TV_BIN")
class Package(unittest.TestCase):
    """The .deb installed into this machine, used, and purged; in the
    order the names give."""

    @classmethod
    def setUpClass(cls):
        if not real_root():
            raise unittest.SkipTest("needs root: the package is installed into the machine")
        if package_state():
            raise unittest.SkipTest("a tabvue package is known to dpkg here (%s): the test "
                                    "could not leave the machine as it was" % package_state())
        cls.timer = Timer()
        cls.before = installed_packages()
        cls.paths_before = {p for p in PATHS if os.path.lexists(p)}
        cls.installed = False
        cls.session = cls.calc = None
        cls.out = tempfile.mkdtemp(prefix="tvdeb-")
        os.chmod(cls.out, 0o755)                 # apt's own user reads the package
        t = time.monotonic()
        r = subprocess.run([os.path.join(SOURCE, "packaging", "build-deb"), BUILD, cls.out],
                           capture_output=True, timeout=600)
        if r.returncode != 0:
            raise RuntimeError("build-deb failed: " + r.stderr.decode("utf-8", "replace"))
        cls.deb = r.stdout.decode().strip().splitlines()[-1]
        cls.timer.step("build-deb", t)

    @classmethod
    def tearDownClass(cls):
        if cls.calc is not None:
            cls.calc.close()
        if cls.session is not None:
            cls.session.close()
        if cls.installed:                        # a failure before the purge test
            cls.purge()
        shutil.rmtree(cls.out, ignore_errors=True)
        cls.timer.report("install test")

    @classmethod
    def purge(cls):
        """Purge tabvue and whatever its installation brought along."""
        had = {l.split("\t")[0] for l in cls.before}
        new = {l.split("\t")[0].split(":")[0] for l in installed_packages()
               if l.split("\t")[0] not in had and l.split("\t")[-1].startswith("i")}
        r = subprocess.run(["apt-get", "purge"] + APT_OPTS + sorted(new | {"tabvue"}),
                           env=APT_ENV, capture_output=True, timeout=600)
        cls.installed = package_state() != ""
        return r

    def test_1_checks(self):
        with open(os.path.join(BUILD, "packaging", "version")) as f:
            version = f.read().strip()
        arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                              check=True).stdout.decode().strip()
        self.assertEqual(os.path.basename(self.deb), "tabvue_%s_%s.deb" % (version, arch))
        t = time.monotonic()
        r = subprocess.run([os.path.join(SOURCE, "packaging", "check-deb"), self.deb],
                           capture_output=True, timeout=600)
        self.timer.step("lintian and desktop-file-validate", t)
        out = (r.stdout + r.stderr).decode("utf-8", "replace")
        self.assertEqual(r.returncode, 0, out)
        self.assertNotIn("\nE: ", "\n" + out)
        fields = subprocess.run(["dpkg-deb", "-f", self.deb, "Depends"], capture_output=True,
                                check=True).stdout.decode()
        for dep in ("libreoffice-calc", "libuno-cppu3", "libuno-sal3",
                    "libuno-cppuhelpergcc3-3", "libgtk2.0-0"):
            self.assertIn(dep, fields)
        conffiles = subprocess.run(["dpkg-deb", "-I", self.deb, "conffiles"],
                                   capture_output=True, check=True).stdout.decode()
        self.assertEqual(conffiles.split(), ["/etc/tabvue/TabvueHtml.ini"] +
                         ["/etc/tabvue/TabvueWiki-%s.ini" % d for d in DIALECTS])

    def test_2_install(self):
        t = time.monotonic()
        r = subprocess.run(["apt-get", "install"] + APT_OPTS + ["./" + os.path.basename(self.deb)],
                           cwd=os.path.dirname(self.deb), env=APT_ENV, capture_output=True,
                           timeout=600)
        type(self).installed = True
        self.timer.step("apt-get install", t)
        self.assertEqual(r.returncode, 0, r.stderr.decode("utf-8", "replace"))
        self.assertEqual(package_state(), "ii")
        conf = subprocess.run(["dpkg-query", "-W", "-f", "${Conffiles}", "tabvue"],
                              capture_output=True, check=True).stdout.decode()
        want = ["/etc/tabvue/TabvueHtml.ini"] + ["/etc/tabvue/TabvueWiki-%s.ini" % d
                                                 for d in DIALECTS]
        self.assertEqual(sorted(l.split()[0] for l in conf.splitlines() if l.strip()), want)
        for p in PROGRAMS:
            f = "/usr/lib/tabvue/" + p
            self.assertTrue(os.access(f, os.X_OK), f)
        self.assertEqual(shutil.which("tabvue-html"), "/usr/bin/tabvue-html")
        for d in DIALECTS:
            self.assertEqual(os.path.realpath("/usr/lib/tabvue/%s/TabvueWiki.ini" % d),
                             "/etc/tabvue/TabvueWiki-%s.ini" % d)
        r = subprocess.run(["tabvue-envcheck"], capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 0)
        self.assertIn(b"/usr/lib/libreoffice/program/soffice.bin", r.stdout)
        # The converters load without any library path.
        for p in ("tabvue-html", "tabvue-wiki"):
            env = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
            r = subprocess.run(["ldd", "/usr/lib/tabvue/" + p], env=env,
                               capture_output=True, timeout=60)
            self.assertNotIn(b"not found", r.stdout, p)

    def calc_ready(self):
        if type(self).calc is None:
            t = time.monotonic()
            type(self).session = tvdriver.Session()
            type(self).calc = calcdriver.Calc(self.session)
            self.calc.listen()
            doc = self.calc.office.new_doc()
            calcsheet.build(doc, SHEET_3X3)
            type(self).doc = doc
            self.timer.step("Calc", t)
        return self.calc

    def reference(self, program, settings):
        """What the built program makes of the range with these settings."""
        calc = self.calc_ready()
        calcsheet.copy(calc.office, self.doc, "A1:C3")
        msgs, markup, rc = calc.convert(program, settings)
        self.assertEqual((msgs, rc), ([1], 0), program)
        return markup

    def installed_run(self, argv):
        calc = self.calc_ready()
        calcsheet.copy(calc.office, self.doc, "A1:C3")
        return converse(start(self.session, argv, env=calc.env))

    def test_3_convert(self):
        self.assertEqual(package_state(), "ii")
        t = time.monotonic()
        self.calc_ready()
        t = time.monotonic()
        cases = [("tabvue-html", ["tabvue-html"], "tabvue-html", "TabvueHtml.ini", "<TABLE")]
        for d, head in (("mediawiki", "{|"), ("gfm", "|")):
            entry = desktop_entry("/usr/share/applications/tabvue-wiki-%s.desktop" % d)
            argv = exec_argv(entry["Exec"])
            self.assertEqual(argv, ["/usr/lib/tabvue/%s/tabvue-wiki" % d])
            self.assertIn("Name[ja]", entry)
            cases.append((d, argv, "tabvue-wiki", "TabvueWiki-%s.ini" % d, head))
        for cid, argv, program, ini, head in cases:
            with self.subTest(cid):
                msgs, markup, rc = self.installed_run(argv)
                self.assertEqual((msgs, rc), ([1], 0), cid)
                self.assertIsNotNone(markup, cid)
                self.assertTrue(markup.startswith(head), markup)
                for word in ("結合", "赤字", "一行目"):
                    self.assertIn(word, markup, cid)
                self.assertEqual(markup, self.reference(program, read_settings(ini)), cid)
        self.timer.step("conversions", t)

    def test_4_no_settings_message_31(self):
        self.assertEqual(package_state(), "ii")
        calc = self.calc_ready()
        # Through a link in a folder without a settings file: message 31,
        # then the bare cell texts with the default settings.
        bare = tempfile.mkdtemp(prefix="no settings ", dir=self.session.tmp)
        os.symlink("/usr/lib/tabvue/tabvue-wiki", bare + "/tabvue-wiki")
        msgs, markup, rc = self.installed_run([bare + "/tabvue-wiki"])
        self.assertEqual((msgs, rc), ([31, 1], 0))
        self.assertIn("結合", markup)
        # The program folder's own tabvue-wiki has no settings beside it.
        calcsheet.copy(calc.office, self.doc, "A1:C3")
        msgs, _, _ = converse(start(self.session, ["/usr/lib/tabvue/tabvue-wiki"],
                                    env=calc.env), stop_at=31)
        self.assertEqual(msgs[:1], [31])

    def test_5_purge(self):
        if self.calc is not None:
            self.calc.close()
            self.session.close()
            type(self).calc = type(self).session = None
        t = time.monotonic()
        r = self.purge()
        self.timer.step("apt-get purge", t)
        self.assertEqual(r.returncode, 0, r.stderr.decode("utf-8", "replace"))
        self.assertEqual(package_state(), "")
        self.assertEqual(installed_packages(), self.before)
        self.assertEqual({p for p in PATHS if os.path.lexists(p)}, self.paths_before)


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
