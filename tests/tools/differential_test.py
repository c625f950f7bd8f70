"""differential_test.py: install16-list -x puts every file where a run that
takes every default puts it.

Random installers are written by independent_packer.py behind the real stub:
every record kind (bitmaps, messages opening blocks, directory, backup and
plain prompts, files plain, COPY_IF_ABSENT and version-checked, deletions,
INI, registration-database and Program Manager records, a program and a DLL
call-out), 16-bit DLLs whose versions the version check compares, names that
collide in any case, and installers on several volumes. Each one is run by
the stub headless with W16_INPUT=defaults in a fresh prefix, and extracted
with install16-list -x; the files the run installed from the installer's
members and the files extracted must be the same: the same names, bytes and
modification times.

    python3 differential_test.py --list LIST --stub STUB --dll DLL [--count N] [--seed S] [--keep DIR]
"""

import argparse
import concurrent.futures
import errno
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import independent_packer as ip  # noqa: E402

ARGS = None

# Names chosen so that records meet each other: the same file in several
# directories, directories that prompts, the Windows and system directories
# share, DLLs with versions. Case is varied per record.
FILE_NAMES = ["A.DAT", "B.TXT", "C.EXE", "V1.DLL", "V2.DLL", "V3.DLL", "LIB.DLL"]
DIRECTORIES = ["%APP%", "%APP%\\BIN", "C:\\APP1", "C:\\APP1\\SUB", "%WIN%", "%SYS%", "C:\\DATA"]
VERSIONS = [(0x00010000, 0), (0x00010005, 0), (0x00020000, 0), (0x00020000, 0x00010000)]
STANDIN = "NOTEPAD.EXE"   # a new prefix has it in C:\WINDOWS


def varied_case(rng, name):
    if rng.random() < 0.15:
        return "".join(c.lower() if rng.random() < 0.5 else c for c in name)
    return name


def random_date(rng):
    return (ip.dos_date(rng.randint(1980, 2040), rng.randint(1, 12), rng.randint(1, 28)),
            ip.dos_time(rng.randint(0, 23), rng.randint(0, 59), rng.randrange(0, 60, 2)))


def file_data(rng, name):
    if name.upper().endswith(".DLL") and rng.random() < 0.85:
        ms, ls = rng.choice(VERSIONS)
        return ip.ne_image(ms, ls, padding=rng.randbytes(rng.randint(0, 300)))
    return rng.randbytes(rng.randint(0, 12000)) if rng.random() < 0.5 else \
        (b"line of text\r\n" * rng.randint(0, 400))


def random_installer(rng, dll_path):
    """The items of one installer, and the file names its members may have."""
    items = []
    if rng.random() < 0.4:
        items.append(ip.Bitmap(ip.bmp_file(rng.randint(1, 40), rng.randint(1, 30)), x=rng.randint(0, 100),
                               compressor=rng.choice(["zlib", "libdeflate"])))
    items.append(ip.Message("Setup", "Install?", flags=rng.randint(0, 3)))
    open_blocks = 1 if items[-1].flags & 1 else 0
    app = "C:\\P%d" % rng.randint(1, 3)
    items.append(ip.Prompt("%APP%", app + ("\\ " if rng.random() < 0.3 else ""),
                           flags=ip.PROMPT_DIRECTORY | (ip.PROMPT_CONFIRM_EXISTING if rng.random() < 0.3 else 0)))
    if rng.random() < 0.3:
        items.append(ip.Prompt("%BAK%", "C:\\BAK", flags=ip.PROMPT_DIRECTORY | ip.PROMPT_BACKUP_DIR))
    items.append(ip.Prompt("%GROUP%", "Tools", flags=0))
    destinations = []
    for _ in range(rng.randint(3, 24)):
        kind = rng.random()
        if kind < 0.68:
            name = rng.choice(FILE_NAMES)
            dest = rng.choice(DIRECTORIES) + "\\" + varied_case(rng, name)
            flags = rng.choice([0, 0, ip.COPY_IF_ABSENT, ip.COPY_VERSION_CHECK, ip.COPY_VERSION_CHECK,
                                ip.COPY_VERSION_CHECK | ip.COPY_IF_ABSENT, ip.COPY_UNUSED_BIT1,
                                ip.COPY_IN_TEST_MODE])
            items.append(ip.File(dest, file_data(rng, name), rng.choice(["zlib", "zlib", "libdeflate"]),
                                 *random_date(rng), flags=flags, description=rng.choice(["", "a file"])))
            destinations.append(dest)
        elif kind < 0.72 and destinations:
            items.append(ip.delete_file(rng.choice(destinations), flags=rng.randint(0, 1)))
        elif kind < 0.75:
            items.append(ip.File("%WIN%\\" + STANDIN, b"not the stand-in", "zlib", *random_date(rng),
                                 flags=ip.COPY_IF_ABSENT))
        elif kind < 0.78:
            items.append(ip.edit_ini("TEST.INI", "Section", "key=%APP%\r\nother=1"))
        elif kind < 0.81:
            items.append(ip.add_regdb("Test.Document", "Test Document"))
        elif kind < 0.84:
            items += [ip.progman_open(), ip.progman_command("[CreateGroup(%GROUP%)]"),
                      ip.progman_command("[AddItem(%APP%\\C.EXE,Tool)]"), ip.progman_close()]
        elif kind < 0.87:
            items.append(ip.run_program(STANDIN, "%APP%\\B.TXT", flags=rng.randint(0, 1)))
        elif kind < 0.91:
            flags, argument = rng.choice([(0, "0"), (0, "1"), (1, "0"), (2, "1")])
            items.append(ip.call_dll("Z:" + dll_path.replace("/", "\\"), "Result", argument, flags))
            open_blocks += 1 if flags == 2 else 0
        elif kind < 0.95:
            items.append(ip.Message("Question", "Go on?", flags=rng.randint(0, 3)))
            open_blocks += items[-1].flags & 1
        elif kind < 0.97:
            items.append(ip.Bitmap(ip.bmp_file(rng.randint(1, 20), rng.randint(1, 20))))
        elif open_blocks:
            items.append(ip.EndBlock())
            open_blocks -= 1
    for _ in range(rng.randint(0, open_blocks)):
        items.append(ip.EndBlock())
    names = {n.upper() for n in FILE_NAMES} | {STANDIN}
    return items, names


def files_below(root, skip_top=()):
    """Folded relative path -> (relative path as spelt, bytes, whole-second mtime)."""
    found = {}
    for dirpath, dirs, files in os.walk(root):
        if dirpath == root:
            dirs[:] = [d for d in dirs if d not in skip_top]
        for name in files:
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, root)
            with open(full, "rb") as f:
                found[rel.upper()] = (rel, f.read(), int(os.stat(full).st_mtime))
    return found


def environment(home, prefix, **extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith("W16") and not k.startswith("XDG")}
    env.update({"HOME": home, "W16PREFIX": prefix, "W16_DISPLAY": "headless", "W16_DESKTOP_ENTRIES": "",
                "W16_WINE": ""})
    env.update(extra)
    return env


def run_installer(installer, **options):
    """Runs an installer just written. Another thread's child may still hold
    a descriptor of it, inherited while the file was open for writing, until
    that child execs: starting it then fails with ETXTBSY, so it is started
    again a moment later."""
    for attempt in range(50):
        try:
            return subprocess.run([installer], **options)
        except OSError as e:
            if e.errno != errno.ETXTBSY or attempt == 49:
                raise
            time.sleep(0.02)


def run_one(seed, work):
    """Builds, runs and extracts installer `seed`; returns what differs ("" when
    the trees agree) and what was met: the volumes, the files compared and
    install16-list's reasons for leaving members out."""
    rng = random.Random(seed)
    items, member_names = random_installer(rng, ARGS.dll)
    spare = rng.randint(200, 8000) if rng.random() < 0.35 else None
    volumes = ip.build_volumes(ARGS.stub_bytes, items, header_flags=rng.choice([0, 0x05, 0x20]),
                               volume_spare=spare)
    base = os.path.join(work, "i%d" % seed)
    os.makedirs(base)
    installer = os.path.join(base, "SETUP.EXE")
    ip.write_volumes(installer, volumes)
    prefix, home, out = os.path.join(base, "prefix"), os.path.join(base, "home"), os.path.join(base, "out")
    os.makedirs(home)
    run = run_installer(installer, env=environment(home, prefix, W16_INPUT="defaults"), cwd=base,
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    met = {"volumes": len(volumes), "files": 0, "output": ""}
    if run.returncode != 0:
        return "seed %d: the run ended with %d: %s" % (seed, run.returncode, run.stderr.decode(errors="replace")), met
    extract = subprocess.run([ARGS.list, "-x", "-d", out, installer], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=120)
    met["output"] = extract.stdout.decode(errors="replace")
    if extract.returncode != 0:
        return "seed %d: install16-list -x ended with %d: %s%s" % (seed, extract.returncode, met["output"],
                                                                    extract.stderr.decode(errors="replace")), met
    # What the run installed from members: files whose names members have,
    # less the new prefix's own files as it made them.
    installed = {}
    for key, value in files_below(os.path.join(prefix, "drive_c")).items():
        if os.path.basename(key) not in member_names:
            continue
        if key in ARGS.new_prefix and ARGS.new_prefix[key][1] == value[1]:
            continue
        installed["C" + os.sep + key] = ("C" + os.sep + value[0],) + value[1:]
    extracted = files_below(out, skip_top=("BITMAPS",))
    met["files"] = len(installed)
    problems = []
    for key in sorted(set(installed) | set(extracted)):
        got, want = extracted.get(key), installed.get(key)
        if not got:
            problems.append("%s: installed by the run, not extracted" % want[0])
        elif not want:
            problems.append("%s: extracted, not installed by the run" % got[0])
        elif os.path.basename(got[0]) != os.path.basename(want[0]):
            problems.append("%s: extracted as %s" % (want[0], got[0]))
        elif got[1] != want[1]:
            problems.append("%s: other bytes (%d extracted, %d installed)" % (want[0], len(got[1]), len(want[1])))
        elif got[2] != want[2]:
            problems.append("%s: modified at %d, the run's at %d" % (want[0], got[2], want[2]))
    if problems:
        if ARGS.keep:
            shutil.copytree(base, os.path.join(ARGS.keep, "i%d" % seed), dirs_exist_ok=True)
        return "seed %d (%d volumes): %s" % (seed, len(volumes), "; ".join(problems)), met
    shutil.rmtree(base)
    return "", met


class Differential(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="i16diff.")
        with open(ARGS.stub, "rb") as f:
            ARGS.stub_bytes = f.read()
        # The files of a new prefix, as a run of an installer without records
        # leaves them.
        empty = os.path.join(cls.work, "EMPTY.EXE")
        ip.write_volumes(empty, ip.build_volumes(ARGS.stub_bytes, []))
        prefix = os.path.join(cls.work, "new-prefix")
        os.makedirs(os.path.join(cls.work, "home"))
        subprocess.run([empty], env=environment(os.path.join(cls.work, "home"), prefix, W16_INPUT="defaults"),
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ARGS.new_prefix = files_below(os.path.join(prefix, "drive_c"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def test_extraction_lands_files_where_a_default_run_puts_them(self):
        seeds = range(ARGS.seed, ARGS.seed + ARGS.count)
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda s: run_one(s, self.work), seeds))
        failures = [r for r, _ in results if r]
        self.assertEqual(failures, [], "%d of %d installers differ:\n%s" %
                         (len(failures), len(results), "\n".join(failures[:20])))
        # What the installers held, so that a generator that stopped making
        # the cases that matter is noticed.
        met = [m for _, m in results]
        output = "".join(m["output"] for m in met)
        print("%d installers, %d on several volumes, %d files compared" %
              (len(met), sum(m["volumes"] > 1 for m in met), sum(m["files"] for m in met)))
        self.assertGreater(sum(m["volumes"] > 1 for m in met), len(met) // 10)
        self.assertGreater(sum(m["files"] for m in met), 2 * len(met))
        for reason in ("and deletes this copy", "the version check refuses it", "COPY_IF_ABSENT, and",
                       "deletes it", "installs a file there again", "backs up record"):
            self.assertIn(reason, output)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", required=True)
    parser.add_argument("--stub", required=True)
    parser.add_argument("--dll", required=True)
    parser.add_argument("--count", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
