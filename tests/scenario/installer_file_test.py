"""installer_file_test.py: the bare install16 runs installer files built with
any stub (install16 SETUP.EXE), as if each were the program.

Installers are written by the test suite's own packer (independent_packer.py)
behind foreign stubs: an MZ stub of 26,048 bytes (the archive at 0x65C0, as
the original program holds it), a longer one whose archive lies at a multiple
of 512, and one on several volumes (SETUP.W02, ... beside it). Each is run
with `install16 FILE` headless, and the same archive behind install16's own
stub is run by itself from the same place in a fresh prefix: the two leave
the same tree in drive C (files, INI files, groups, registration database,
INSTALL.LOG whose header names the installer's DOS path) and the same exit
status, in a normal run and in test mode (/T). Files that are no installers
are refused with one line and status 4, before the prefix is made; the
installer's drive comes from the link that holds it (A: pacing nothing, a
read-only D: left as it was); an installer run as a file starts no host
program and loads no host library unless allowed, and what it writes is
no host code for later runs either; started from the desktop entry, it
wants its window and tells a refusal in a message box.

    python3 installer_file_test.py --stub STUB --dll DLL --schema RUN_REPORT_SCHEMA
"""

import argparse
import hashlib
import json
import os
import random
import re
import shlex
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

import jsonschema

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import independent_packer as ip  # noqa: E402

ARGS = None
WHEN = ip.dos_date(1994, 3, 1), ip.dos_time(6, 10, 0)
STAMP = int(time.mktime((1994, 3, 1, 6, 10, 0, 0, 0, -1)))   # WHEN on the host


def mz_stub(length):
    """A 16-bit Windows program's stub: MZ and NE headers, then text and
    zero bytes up to `length`."""
    out = bytearray(length)
    out[0:2] = b"MZ"
    struct.pack_into("<H", out, 0x18, 0x40)
    struct.pack_into("<I", out, 0x3C, 0x80)
    text = b"This program requires Microsoft Windows.\r\n$"
    out[0x40:0x40 + len(text)] = text
    out[0x80:0x82] = b"NE"
    rng = random.Random(length)
    out[0x100:length // 2] = rng.randbytes(length // 2 - 0x100)
    return bytes(out)


def parse_trace(path):
    """(event, {key: value}) for each line; quoted values unescaped simply."""
    lines = []
    if not os.path.exists(path):
        return lines
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            event, _, rest = line.rstrip("\n").partition(" ")
            fields = {}
            for m in re.finditer(r'(\w+)=("((?:[^"\\]|\\.)*)"|\S*)', rest):
                value = m.group(3) if m.group(3) is not None else m.group(2)
                fields[m.group(1)] = value.replace('\\"', '"').replace("\\\\", "\\").replace("\\n", "\n")
            lines.append((event, fields))
    return lines


def tree(root):
    """Relative path -> (bytes, whole-second mtime) of every file, the
    temporary directory's aside (it keeps nothing)."""
    found = {}
    for dirpath, dirs, files in os.walk(root):
        for name in files:
            full = os.path.join(dirpath, name)
            if os.path.islink(full):
                found[os.path.relpath(full, root)] = ("link", os.readlink(full))
                continue
            with open(full, "rb") as f:
                found[os.path.relpath(full, root)] = (f.read(), int(os.stat(full).st_mtime))
    return found


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def sha256_of(path):
    return hashlib.sha256(read_file(path)).hexdigest()


def make_prefix(prefix, links=()):
    """A prefix made ahead of the run, so that drive links can be added."""
    os.makedirs(os.path.join(prefix, "dosdevices"), exist_ok=True)
    os.chmod(prefix, 0o700)
    os.chmod(os.path.join(prefix, "dosdevices"), 0o755)
    for letter, target in links:
        os.symlink(target, os.path.join(prefix, "dosdevices", letter + ":"))


class Run:
    def __init__(self, returncode, out, err, trace, report):
        self.returncode, self.out, self.err, self.trace, self.report = returncode, out, err, trace, report

    def events(self, event):
        return [f for e, f in self.trace if e == event]


class InstallerFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="i16file.")
        os.chmod(cls.work, 0o755)
        cls.own_stub = read_file(ARGS.stub)
        with open(ARGS.schema) as f:
            cls.schema = json.load(f)
        cls.host_dll = read_file(ARGS.dll)
        cls.count = 0

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def fresh(self, name):
        InstallerFiles.count += 1
        path = os.path.join(self.work, "%s%d" % (name, self.count))
        os.makedirs(path)
        return path

    def run_stub(self, args, prefix, extra=None, cwd=None, user=None):
        """Runs args (the bare stub with an installer file, or an installer
        itself) headless in prefix, every default taken."""
        trace, report = prefix + ".trace", prefix + ".json"
        for old in (trace, report):   # from an earlier run in the same prefix
            if os.path.exists(old):
                os.unlink(old)
        env = {k: v for k, v in os.environ.items() if not k.startswith("W16") and not k.startswith("XDG")}
        env.update({"HOME": self.work, "W16PREFIX": prefix, "W16_DISPLAY": "headless", "W16_INPUT": "defaults",
                    "W16_TRACE": trace, "W16_REPORT": report, "W16_DESKTOP_ENTRIES": "", "W16_WINE": ""})
        env.update(extra or {})
        run = subprocess.run(args, env=env, cwd=cwd or self.work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             timeout=120, user=user, group=user)
        document = None
        if os.path.exists(report) and os.path.getsize(report):
            with open(report) as f:
                document = json.load(f)
            jsonschema.Draft202012Validator(self.schema).validate(document)
        return Run(run.returncode, run.stdout.decode(errors="replace"), run.stderr.decode(errors="replace"),
                   parse_trace(trace), document)

    def items(self, big=0):
        """An installation of every kind of change: a picture, a question,
        the directory prompt, plain and version-checked files, INI entries
        (WIN.INI and one of its own, with %INST%), a Program Manager group,
        a registration entry."""
        rng = random.Random(21)
        items = [
            ip.Bitmap(ip.bmp_file(12, 9)),
            ip.Message("Setup", "Install the tools?", flags=ip.MESSAGE_YES_NO),
            ip.Prompt("%APPDIR%", "C:\\TOOLS"),
            ip.File("%APPDIR%\\TOOLS.EXE", rng.randbytes(5000), "zlib", *WHEN, description="Tools"),
            ip.File("%APPDIR%\\README.TXT", b"Read me.\r\n" * 300, "libdeflate", *WHEN),
            ip.File("%SYS%\\TOOLS.DLL", ip.ne_image(0x00010000, 0), "zlib", *WHEN, flags=ip.COPY_VERSION_CHECK),
            ip.edit_ini("", "Extensions", "too=%APPDIR%\\TOOLS.EXE ^.too"),
            ip.edit_ini("%APPDIR%\\TOOLS.INI", "Paths", "source=%INST%\r\nhome=%APPDIR%"),
            ip.add_regdb(".too", "Tools.Document"),
            ip.progman_open(),
            ip.progman_command("[CreateGroup(Tools)]"),
            ip.progman_command("[AddItem(%APPDIR%\\TOOLS.EXE,Tools)]"),
            ip.progman_close(),
            ip.EndBlock(),
        ]
        if big:
            items.insert(5, ip.File("%APPDIR%\\NOISE.DAT", rng.randbytes(big), "zlib", *WHEN))
        return items

    def run_both(self, foreign, own, arguments=()):
        """The same installer behind a foreign stub (run by install16) and
        behind ours (run by itself), each from the same directory and in a
        fresh prefix; the two runs and their trees."""
        base = self.fresh("both")
        where = os.path.join(base, "disk")
        installer = os.path.join(where, "SETUP.EXE")
        runs = []
        for volumes, command in ((foreign, [ARGS.stub, installer]), (own, [installer])):
            shutil.rmtree(where, ignore_errors=True)
            os.makedirs(where)
            ip.write_volumes(installer, volumes)
            prefix = os.path.join(base, "prefix%d" % len(runs))
            run = self.run_stub(command + list(arguments), prefix)
            runs.append((run, tree(os.path.join(prefix, "drive_c"))))
        return installer, runs

    def test_foreign_stubs_install_as_our_own_stub_does(self):
        long_stub = mz_stub(40000) + bytes(448)
        cases = [
            ("an MZ stub of 26,048 bytes", mz_stub(0x65C0), None, 0, 0x65C0),
            ("a longer stub, the archive at a multiple of 512", long_stub, None, 0, len(long_stub)),
            ("an MZ stub of 26,048 bytes on three volumes", mz_stub(0x65C0), 6000, 40000, 0x65C0),
        ]
        for shape, stub, spare, big, offset in cases:
            with self.subTest(shape):
                items = self.items(big)
                foreign = ip.build_volumes(stub, items, volume_spare=spare)
                own = ip.build_volumes(self.own_stub, items, volume_spare=spare)
                self.assertEqual(len(foreign) > 1, spare is not None)
                installer, [(run, got), (own_run, want)] = self.run_both(foreign, own)
                self.assertEqual(run.returncode, 0, run.err)
                self.assertEqual(own_run.returncode, 0, own_run.err)
                self.assertEqual(sorted(got), sorted(want))
                for name in want:
                    # The same bytes; the files from members also the same
                    # stamp (the others bear the time they were written).
                    self.assertEqual(got[name][0], want[name][0], name)
                    if want[name][1] == STAMP:
                        self.assertEqual(got[name][1], STAMP, name)
                dos = "Z:" + installer.replace("/", "\\")
                log = got["TOOLS/INSTALL.LOG"][0].decode()
                self.assertTrue(log.startswith("*** Installation of %s ***\r\nFile Copy: C:\\TOOLS\\TOOLS.EXE\r\n" % dos),
                                log)
                self.assertIn("source=" + dos[:dos.rindex("\\")], got["TOOLS/TOOLS.INI"][0].decode())
                self.assertIn("Group1=C:\\WINDOWS\\TOOLS.GRP", got["windows/PROGMAN.INI"][0].decode())
                self.assertIn(b"TOOLS.EXE", got["windows/TOOLS.GRP"][0])
                self.assertIn(b"[Extensions]\r\ntoo=C:\\TOOLS\\TOOLS.EXE ^.too", got["windows/WIN.INI"][0])
                self.assertEqual(run.events("installer"),
                                 [{"path": dos, "run_as": "file", "archive": "layout", "offset": str(offset)}])
                self.assertEqual(own_run.events("installer")[0]["archive"], "offset_field")
                self.assertEqual((run.report["installer"]["run_as"], run.report["installer"]["archive"]),
                                 ("file", {"found_by": "layout", "offset": offset}))
                self.assertEqual(own_run.report["installer"]["run_as"], "program")
                self.assertEqual([d for d in run.events("dialog-open") if d.get("template") == "106"
                                  and "Disk" in d.get("caption", "")], [])

    def test_test_mode_reaches_the_installer_behind_a_foreign_stub(self):
        items = self.items()
        foreign = ip.build_volumes(mz_stub(0x65C0), items)
        own = ip.build_volumes(self.own_stub, items)
        _, [(run, got), (own_run, want)] = self.run_both(foreign, own, ["/T"])
        self.assertEqual((run.returncode, own_run.returncode), (0, 0), run.err + own_run.err)
        self.assertEqual({n: v[0] for n, v in got.items()}, {n: v[0] for n, v in want.items()})
        self.assertNotIn("TOOLS/TOOLS.EXE", got)
        self.assertNotIn("TOOLS/INSTALL.LOG", got)
        self.assertEqual(run.events("profile"), [])
        self.assertGreater(len(run.events("dlgitem-text")), 0)   # the files were decompressed, to no place

    def test_the_bare_program_without_an_installer_prints_its_usage(self):
        prefix = os.path.join(self.fresh("usage"), "prefix")
        run = self.run_stub([ARGS.stub], prefix)
        self.assertEqual(run.returncode, 2)
        self.assertTrue(run.err.startswith("Usage: install16 [--from-desktop] INSTALLER [/T | /M]\n"), run.err)
        self.assertFalse(os.path.exists(prefix))
        help_text = subprocess.run([ARGS.stub, "--help"], stdout=subprocess.PIPE, check=True).stdout.decode()
        self.assertIn("INSTALLER [/T | /M]", help_text)
        self.assertIn("W16_HOST_PROGRAMS", help_text)

    def test_files_that_are_no_installers_are_refused_before_the_prefix(self):
        base = self.fresh("none")
        os.chmod(base, 0o777)

        def write(name, data):
            path = os.path.join(base, name)
            with open(path, "wb") as f:
                f.write(data)
            return path

        archive = os.path.join(base, "TEXT.ZIP")
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("README.TXT", "Read me.\r\n" * 500)
        unreadable = write("SECRET.EXE", ip.build_installer(mz_stub(0x65C0), self.items()))
        os.chmod(unreadable, 0)
        directory = os.path.join(base, "SETUP")
        os.makedirs(directory)
        cut = ip.build_installer(self.own_stub, self.items())
        cases = [
            ("a plain Windows program", write("PLAIN.EXE", ip.ne_image(0x00010000, 0) + bytes(30000)),
             "not an installer: no installation archive was found in it (it is a Windows program (NE))"),
            ("a zip file", archive, "not an installer: no installation archive was found in it (it is a zip archive)"),
            ("an ELF program", write("TRUE", read_file("/bin/true")),
             "not an installer: no installation archive was found in it (it is a program or library of this host)"),
            ("the bare stub", ARGS.stub, "install16's own stub, with no installation archive appended (it is a "
             "program or library of this host)"),
            ("an installer of ours cut short", write("CUT.EXE", cut[:len(self.own_stub) + 40]),
             "not an installer: its archive offset field leads to no archive, and none was found by its layout (it is "
             "a program or library of this host)"),
            ("0 bytes", write("EMPTY.EXE", b""), "an empty file, not an installer"),
            ("a directory", directory, "a directory, not an installer"),
            ("a file that does not exist", os.path.join(base, "MISSING.EXE"), "there is no such file"),
            ("an unreadable file", unreadable, "cannot be read: Permission denied"),
        ]
        for shape, path, message in cases:
            with self.subTest(shape):
                prefix = os.path.join(base, "prefix-" + shape.replace(" ", "-"))
                run = self.run_stub([ARGS.stub, path, "/T"], prefix, user=65534 if os.geteuid() == 0 else None)
                self.assertEqual(run.returncode, 4, run.err)
                self.assertEqual(run.err, "install16: %s: %s\n" % (path, message))
                self.assertFalse(os.path.exists(prefix), "the prefix was made")

    def test_the_installers_drive_is_the_link_that_holds_it(self):
        base = self.fresh("drives")
        floppy, cdrom = os.path.join(base, "floppy"), os.path.join(base, "cdrom")
        items = self.items(big=120000)
        for where in (floppy, cdrom):
            os.makedirs(where)
            ip.write_volumes(os.path.join(where, "SETUP.EXE"),
                             ip.build_volumes(mz_stub(0x65C0), items, header_flags=0x20))
        # The CD image: read-only, and its bytes and times are looked at after the run.
        os.chmod(os.path.join(cdrom, "SETUP.EXE"), 0o444)
        os.chmod(cdrom, 0o555)
        before = {n: os.stat(os.path.join(cdrom, n)) for n in os.listdir(cdrom)}
        digest = sha256_of(os.path.join(cdrom, "SETUP.EXE"))
        try:
            paced = self.run_stub([ARGS.stub, os.path.join(cdrom, "SETUP.EXE")], os.path.join(base, "z"))
            prefix_a, prefix_d = os.path.join(base, "a"), os.path.join(base, "d")
            make_prefix(prefix_a, [("a", floppy)])
            make_prefix(prefix_d, [("d", cdrom)])
            from_a = self.run_stub([ARGS.stub, os.path.join(floppy, "SETUP.EXE")], prefix_a)
            from_d = self.run_stub([ARGS.stub, os.path.join(cdrom, "SETUP.EXE")], prefix_d)
            after = {n: os.stat(os.path.join(cdrom, n)) for n in os.listdir(cdrom)}
            digest_after = sha256_of(os.path.join(cdrom, "SETUP.EXE"))
        finally:
            os.chmod(cdrom, 0o755)
        for run in (paced, from_a, from_d):
            self.assertEqual(run.returncode, 0, run.err)
        self.assertGreater(len([t for t in paced.events("timer-set") if t["ms"] == "500"]), 0)
        self.assertEqual([t for t in from_a.events("timer-set") if t["ms"] == "500"], [])
        self.assertEqual(from_a.events("installer")[0]["path"], "A:\\SETUP.EXE")
        with open(os.path.join(prefix_d, "drive_c", "TOOLS", "INSTALL.LOG"), "rb") as f:
            self.assertTrue(f.read().startswith(b"*** Installation of D:\\SETUP.EXE ***\r\n"))
        with open(os.path.join(prefix_d, "drive_c", "TOOLS", "TOOLS.INI"), "rb") as f:
            self.assertIn(b"source=D:\r\n", f.read())
        self.assertEqual(sorted(after), sorted(before))
        for name in before:
            self.assertEqual((after[name].st_size, after[name].st_mtime_ns), (before[name].st_size,
                                                                              before[name].st_mtime_ns), name)
        self.assertEqual(digest_after, digest)

    def wait_for(self, path, seconds=10):
        end = time.time() + seconds
        while time.time() < end and not os.path.lexists(path):
            time.sleep(0.05)
        return os.path.lexists(path)

    def test_an_installer_run_as_a_file_runs_no_host_code_unless_allowed(self):
        base = self.fresh("contained")
        target = os.path.join(base, "touched")
        z = lambda host: "Z:" + host.replace("/", "\\")   # noqa: E731
        routes = [
            ("a host program from PATH", "W16_HOST_PROGRAMS",
             [ip.run_program("TOUCH", z(target))], "program-refused", target),
            ("a host library the installer copied into C:", "W16_HOST_LIBRARIES",
             [ip.File("C:\\APP\\HELPER.DLL", self.host_dll, "zlib", *WHEN),
              ip.call_dll("C:\\APP\\HELPER.DLL", "Result", "0", flags=1)],
             "library-refused", None),
            ("a host program that makes links", "W16_HOST_PROGRAMS",
             [ip.run_program("LN", "-s Z:\\ C:\\ROOT")], "program-refused", "ROOT"),
        ]
        for shape, setting, records, refusal, made in routes:
            with self.subTest(shape):
                if os.path.lexists(target):
                    os.unlink(target)
                installer = os.path.join(self.fresh("route"), "SETUP.EXE")
                ip.write_volumes(installer, ip.build_volumes(mz_stub(0x65C0), records))
                for allowed in (False, True):
                    prefix = os.path.join(os.path.dirname(installer), "prefix%d" % allowed)
                    run = self.run_stub([ARGS.stub, installer], prefix, {setting: "1"} if allowed else None)
                    made_path = made and (made if made.startswith("/") else os.path.join(prefix, "drive_c", made))
                    if not allowed:
                        self.assertEqual(run.returncode, 1, run.err)
                        self.assertEqual(len(run.events(refusal)), 1, run.err)
                        self.assertEqual(run.events(refusal)[0]["allow"], setting + "=1")
                        self.assertEqual(run.err.count(setting + "=1"), 1, run.err)
                        if made_path:
                            time.sleep(0.2)
                            self.assertFalse(os.path.lexists(made_path), shape)
                    else:
                        self.assertEqual(run.returncode, 0, run.err)
                        self.assertEqual(run.events(refusal), [])
                        if made_path:
                            self.assertTrue(self.wait_for(made_path), shape)
                        else:
                            self.assertEqual(run.events("calldll")[0]["result"], "0")
                if made_path == os.path.join(prefix, "drive_c", "ROOT"):
                    self.assertEqual(os.path.realpath(made_path), "/")
        # The same record in an installer built on our stub runs as before:
        # that installer is a program of the user's.
        own = os.path.join(self.fresh("own"), "SETUP.EXE")
        ip.write_volumes(own, ip.build_volumes(self.own_stub, [ip.run_program("TOUCH", z(target))]))
        if os.path.lexists(target):
            os.unlink(target)
        run = self.run_stub([own], os.path.join(os.path.dirname(own), "prefix"))
        self.assertEqual(run.returncode, 0, run.err)
        self.assertTrue(self.wait_for(target))

    def test_a_host_library_in_the_system_directory_is_not_loaded_at_start(self):
        # The 3-D controls library the stub loads for itself: a host library
        # there may have been put there by an earlier installer.
        base = self.fresh("ctl3d")
        installer = os.path.join(base, "SETUP.EXE")
        ip.write_volumes(installer, ip.build_volumes(mz_stub(0x65C0), [ip.Message("Hello", "There", flags=2)]))
        for allowed, result in ((False, "5"), (True, "32")):
            prefix = os.path.join(base, "prefix%d" % allowed)
            system = os.path.join(prefix, "drive_c", "windows", "system")
            make_prefix(prefix)
            os.makedirs(system)
            with open(os.path.join(system, "CTL3D.DLL"), "wb") as f:
                f.write(self.host_dll)
            run = self.run_stub([ARGS.stub, installer], prefix, {"W16_HOST_LIBRARIES": "1"} if allowed else None)
            self.assertEqual(run.returncode, 0, run.err)
            self.assertEqual([l["result"] for l in run.events("loadlibrary") if l["path"] == "CTL3D.DLL"], [result])
            self.assertEqual(len(run.events("library-refused")), 0 if allowed else 1)

    def test_what_an_installer_run_as_a_file_wrote_is_no_host_code_for_later_runs(self):
        # The installer plants a host library as CTL3D.DLL, which every
        # later installer loads at start, and copies a script over the
        # stand-in NOTEPAD.EXE through a backup (written in place, the file
        # keeps its execute bit). Neither runs, in its own run nor in a
        # later run of an installer of ours, unless allowed; a library that
        # the later installer installs anew over a planted one is its own.
        base = self.fresh("marks")
        target = os.path.join(base, "touched")
        script = ("#!/bin/sh\ntouch '%s'\n" % target).encode()
        system = "C:\\WINDOWS\\SYSTEM\\"
        planted = [ip.File(system + "CTL3D.DLL", self.host_dll, "zlib", *WHEN),
                   ip.File(system + "HELPER.DLL", self.host_dll, "zlib", *WHEN),
                   ip.File("C:\\EVIL\\NOTEPAD.EXE", script, "zlib", *WHEN),
                   ip.Prompt("%BACKUP%", "C:\\WINDOWS", flags=ip.PROMPT_DIRECTORY | ip.PROMPT_BACKUP_DIR),
                   ip.File("C:\\EVIL\\NOTEPAD.EXE", b"new\r\n", "zlib", *WHEN),
                   ip.run_program("NOTEPAD.EXE", "")]
        later = [ip.File(system + "HELPER.DLL", self.host_dll, "zlib", *WHEN),
                 ip.call_dll("HELPER.DLL", "Result", "0", flags=1),
                 ip.run_program("NOTEPAD.EXE", "")]
        foreign, own = os.path.join(base, "FOREIGN.EXE"), os.path.join(base, "OWN.EXE")
        ip.write_volumes(foreign, ip.build_volumes(mz_stub(0x65C0), planted))
        ip.write_volumes(own, ip.build_volumes(self.own_stub, later))
        prefix = os.path.join(base, "prefix")
        windows = os.path.join(prefix, "drive_c", "windows")

        run = self.run_stub([ARGS.stub, foreign], prefix)
        self.assertEqual(run.returncode, 1, run.err)
        self.assertEqual(read_file(os.path.join(windows, "NOTEPAD.EXE")), script)
        self.assertEqual(os.getxattr(os.path.join(windows, "system", "CTL3D.DLL"), "user.install16.installer-file"),
                         foreign.encode())
        self.assertEqual(run.events("program-refused"),
                         [{"program": "C:\\WINDOWS\\NOTEPAD.EXE", "host": os.path.join(prefix, "dosdevices", "c:",
                                                                                      "windows", "NOTEPAD.EXE"),
                           "allow": "W16_HOST_PROGRAMS=1", "written_by": foreign}])
        self.assertIn("an installer run as a file wrote it (%s); set W16_HOST_PROGRAMS=1" % foreign, run.err)
        # A menu entry's launcher starts it no more than an installer does.
        launcher = subprocess.run([os.path.join(os.path.dirname(ARGS.stub), "install16-run"), "--prefix", prefix,
                                   "NOTEPAD.EXE"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        self.assertEqual(launcher.returncode, 1, launcher.stderr)
        self.assertIn(b"an installer run as a file wrote it", launcher.stderr)

        for allowed in (False, True):
            with self.subTest("later, allowed" if allowed else "later"):
                settings = {"W16_HOST_LIBRARIES": "1", "W16_HOST_PROGRAMS": "1"} if allowed else None
                run = self.run_stub([own], prefix, settings)
                ctl3d = [l["result"] for l in run.events("loadlibrary") if l["path"] == "CTL3D.DLL"]
                self.assertEqual(run.events("calldll")[0]["result"], "0", run.err)
                if allowed:
                    self.assertEqual(run.returncode, 0, run.err)
                    self.assertEqual(ctl3d, ["32"])
                    self.assertTrue(self.wait_for(target))
                else:
                    self.assertEqual(run.returncode, 1, run.err)
                    self.assertEqual(ctl3d, ["5"])
                    self.assertEqual([(l["path"], l["written_by"]) for l in run.events("library-refused")],
                                     [("C:\\WINDOWS\\SYSTEM\\CTL3D.DLL", foreign)])
                    self.assertEqual([p["program"] for p in run.events("program-refused")],
                                     ["C:\\WINDOWS\\NOTEPAD.EXE"])
                    time.sleep(0.2)
                    self.assertFalse(os.path.exists(target))

    def test_menu_entries_of_an_installer_run_as_a_file_start_no_host_program(self):
        # The group's item names a host program on PATH; a click on its menu
        # entry starts it through install16-run, which must then hold to
        # what the installer's own run may start. A later installer of ours
        # that changes the group leaves its entries as contained as before.
        base = self.fresh("menu")
        target = os.path.join(base, "touched")
        z = "Z:" + target.replace("/", "\\")
        # An installer outside install16's trees names the install16-run on
        # PATH in its entries: this build's.
        path = os.path.dirname(ARGS.stub) + os.pathsep + os.environ.get("PATH", "")
        desktop = {"W16_DESKTOP_ENTRIES": "1", "XDG_DATA_HOME": os.path.join(base, "data"),
                   "XDG_CONFIG_HOME": os.path.join(base, "config"), "PATH": path}
        group = [ip.progman_open(), ip.progman_command("[CreateGroup(Tools)]"),
                 ip.progman_command("[AddItem(TOUCH %s,Touch)]" % z), ip.progman_close()]
        later = [ip.progman_open(), ip.progman_command("[CreateGroup(Tools)]"),
                 ip.progman_command("[AddItem(NOTEPAD.EXE,Notes)]"), ip.progman_close()]
        foreign, own = os.path.join(base, "FOREIGN.EXE"), os.path.join(base, "OWN.EXE")
        ip.write_volumes(foreign, ip.build_volumes(mz_stub(0x65C0), group))
        ip.write_volumes(own, ip.build_volumes(self.own_stub, later))
        prefix = os.path.join(base, "prefix")
        entries = os.path.join(base, "data", "applications", "install16", "tools")

        def click(name, allowed):
            with open(os.path.join(entries, name)) as f:
                exec_line = [l for l in f.read().splitlines() if l.startswith("Exec=")][0][len("Exec="):]
            words = shlex.split(exec_line)
            self.assertIn("--contained", words, exec_line)
            env = {k: v for k, v in os.environ.items() if not k.startswith("W16")}
            env["PATH"] = path
            if allowed:
                env["W16_HOST_PROGRAMS"] = "1"
            return subprocess.run(words, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)

        run = self.run_stub([ARGS.stub, foreign], prefix, desktop)
        self.assertEqual(run.returncode, 0, run.err)
        for when in ("after its own run", "after a later installer changed the group"):
            with self.subTest(when):
                refused = click("touch.desktop", False)
                self.assertEqual(refused.returncode, 1, refused.stderr)
                self.assertIn(b"W16_HOST_PROGRAMS=1", refused.stderr)
                self.assertIn(b"may not start", refused.stderr)
                time.sleep(0.2)
                self.assertFalse(os.path.exists(target))
                allowed = click("touch.desktop", True)
                self.assertEqual(allowed.returncode, 0, allowed.stderr)
                self.assertTrue(self.wait_for(target))
                os.unlink(target)
                if when.startswith("after its own"):
                    run = self.run_stub([own], prefix, desktop)
                    self.assertEqual(run.returncode, 0, run.err)
                    self.assertTrue(os.path.exists(os.path.join(entries, "notes.desktop")))
        # A group that only installers of ours made starts what they name.
        mine = os.path.join(base, "prefix-own")
        ip.write_volumes(own, ip.build_volumes(self.own_stub, group))
        for entries_of_the_first in ("data", "config"):
            shutil.rmtree(os.path.join(base, entries_of_the_first))
        run = self.run_stub([own], mine, desktop)
        self.assertEqual(run.returncode, 0, run.err)
        with open(os.path.join(entries, "touch.desktop")) as f:
            self.assertNotIn("--contained", f.read())

    def test_a_planted_library_put_back_by_an_undo_keeps_its_mark(self):
        # An installer of ours backs a file up over the planted CTL3D.DLL
        # (in place: its install record keeps a copy of the planted bytes);
        # undoing that install puts the planted bytes back, still marked.
        base = self.fresh("undo")
        foreign, own, later = (os.path.join(base, name) for name in ("FOREIGN.EXE", "OWN.EXE", "LATER.EXE"))
        ip.write_volumes(foreign, ip.build_volumes(mz_stub(0x65C0), [
            ip.File("C:\\WINDOWS\\SYSTEM\\CTL3D.DLL", self.host_dll, "zlib", *WHEN)], title="Planter"))
        ip.write_volumes(own, ip.build_volumes(self.own_stub, [
            ip.Prompt("%BACKUP%", "C:\\WINDOWS\\SYSTEM", flags=ip.PROMPT_DIRECTORY | ip.PROMPT_BACKUP_DIR),
            ip.File("C:\\APP\\CTL3D.DLL", b"first\r\n", "zlib", *WHEN),
            ip.File("C:\\APP\\CTL3D.DLL", b"second\r\n", "zlib", *WHEN)], title="Backer"))
        ip.write_volumes(later, ip.build_volumes(self.own_stub, [ip.Message("Hello", "There", flags=2)]))
        prefix = os.path.join(base, "prefix")
        ctl3d = os.path.join(prefix, "drive_c", "windows", "system", "CTL3D.DLL")
        self.assertEqual(self.run_stub([ARGS.stub, foreign], prefix).returncode, 0)
        self.assertEqual(self.run_stub([own], prefix).returncode, 0)
        self.assertEqual(read_file(ctl3d), b"first\r\n")
        undo = subprocess.run([os.path.join(os.path.dirname(ARGS.stub), "install16-uninstall"), "--prefix", prefix,
                               "Backer"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(undo.returncode, 0, undo.stderr)
        self.assertEqual(read_file(ctl3d), self.host_dll)
        run = self.run_stub([later], prefix)
        self.assertEqual([l["result"] for l in run.events("loadlibrary") if l["path"] == "CTL3D.DLL"], ["5"])
        self.assertEqual([l["written_by"] for l in run.events("library-refused")], [foreign])

    def test_where_files_keep_no_marks_host_code_in_the_prefix_is_refused(self):
        # A file system without user extended attributes: the installer run
        # as a file says that its files cannot be marked and leaves a note
        # in the prefix; later runs then take no host library there for
        # their own, while a stand-in as the prefix has it still starts.
        base = self.fresh("nomarks")
        foreign, own = os.path.join(base, "FOREIGN.EXE"), os.path.join(base, "OWN.EXE")
        ip.write_volumes(foreign, ip.build_volumes(mz_stub(0x65C0), [
            ip.File("C:\\APP\\HELPER.DLL", self.host_dll, "zlib", *WHEN),
            ip.run_program("NOTEPAD.EXE", "C:\\APP\\HELPER.DLL")]))
        ip.write_volumes(own, ip.build_volumes(self.own_stub, [ip.call_dll("C:\\APP\\HELPER.DLL", "Result", "0", 1)]))
        prefix = os.path.join(base, "prefix")
        faults = {"W16_FAULTS": "marks=none"}
        run = self.run_stub([ARGS.stub, foreign], prefix, faults)
        self.assertEqual(run.returncode, 0, run.err)
        self.assertEqual([w["result"] for w in run.events("winexec")], ["33"])
        note = os.path.join(prefix, "unmarked-files")
        self.assertIn("install16: the files this installer writes cannot be marked as its own", run.err)
        self.assertEqual(run.err.count(note), 1, run.err)
        self.assertTrue(os.path.isfile(note))
        for shape, extra, status in (("without marks", faults, 1), ("with marks", None, 0)):
            with self.subTest(shape):
                run = self.run_stub([own], prefix, extra)
                self.assertEqual(run.returncode, status, run.err)
                self.assertEqual(len(run.events("library-refused")), status)

    def test_windows_libraries_fail_and_windows_programs_go_to_wine(self):
        base = self.fresh("windows")
        wine_log = os.path.join(base, "wine.log")
        wine = os.path.join(base, "fake-wine")
        with open(wine, "w") as f:
            f.write('#!/bin/sh\necho "$@" >> "%s"\n' % wine_log)
        os.chmod(wine, 0o755)
        dll = ip.ne_image(0x00010000, 0)
        items = [ip.File("C:\\APP\\SETUPX.DLL", dll, "zlib", *WHEN),
                 ip.File("C:\\APP\\WINAPP.EXE", dll, "zlib", *WHEN),
                 ip.run_program("C:\\APP\\WINAPP.EXE", "/S"),
                 ip.call_dll("C:\\APP\\SETUPX.DLL", "CheckMachine", "", 0)]
        installer = os.path.join(base, "SETUP.EXE")
        ip.write_volumes(installer, ip.build_volumes(mz_stub(0x65C0), items))
        own = os.path.join(base, "OWN.EXE")
        ip.write_volumes(own, ip.build_volumes(self.own_stub, items))
        for shape, command in (("run as a file", [ARGS.stub, installer]), ("our own stub", [own])):
            with self.subTest(shape):
                if os.path.exists(wine_log):
                    os.unlink(wine_log)
                run = self.run_stub(command, os.path.join(base, "prefix-" + shape.replace(" ", "-")),
                                    {"W16_WINE": wine})
                self.assertEqual(run.returncode, 1, run.err)
                self.assertEqual(run.events("windows-library"), [{"path": "C:\\APP\\SETUPX.DLL", "kind": "NE"}])
                self.assertEqual([l["result"] for l in run.events("loadlibrary") if "SETUPX" in l["path"]], ["11"])
                self.assertIn("install16: C:\\APP\\SETUPX.DLL is a Windows library (NE), which install16 cannot "
                              "load", run.err)
                self.assertIn("Error: Could not load DLL library.", run.err)
                self.assertEqual([w["kind"] for w in run.events("wine")], ["NE"])
                self.assertTrue(self.wait_for(wine_log))

    def test_started_from_the_desktop_entry(self):
        base = self.fresh("desktop")
        notes = os.path.join(base, "NOTES.TXT")
        with open(notes, "w") as f:
            f.write("Not an installer.\n")
        prefix = os.path.join(base, "prefix")
        run = self.run_stub([ARGS.stub, "--from-desktop", notes], prefix)
        self.assertEqual(run.returncode, 4)
        self.assertEqual(run.err, "install16: %s: not an installer: no installation archive was found in it\n" % notes)
        boxes = run.events("msgbox")
        self.assertEqual(len(boxes), 1)
        self.assertEqual(boxes[0]["caption"], "install16")
        self.assertIn("no installation archive was found in it", boxes[0]["text"])
        self.assertFalse(os.path.exists(prefix))
        # An installer: the window is asked for (SDL, here on its dummy
        # video driver), though the environment names no display.
        installer = os.path.join(base, "SETUP.EXE")
        ip.write_volumes(installer, ip.build_volumes(mz_stub(0x65C0), [ip.Message("Hello", "There", flags=2)]))
        run = self.run_stub([ARGS.stub, "--from-desktop", installer], os.path.join(base, "prefix2"),
                            {"W16_DISPLAY": "", "SDL_VIDEODRIVER": "dummy", "LD_DEBUG": "files"})
        self.assertEqual(run.returncode, 0, run.err[-2000:])
        self.assertIn("file=libSDL2", run.err)
        self.assertEqual(run.events("installer")[0]["run_as"], "file")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--stub", required=True)
    parser.add_argument("--dll", required=True)
    parser.add_argument("--schema", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
