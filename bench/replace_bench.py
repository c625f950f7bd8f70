#!/usr/bin/python3
"""replace_bench.py: what keeping the old content of a replaced file costs.

Two installers of one 100 MB file that does not compress, to the same
destination, C:\\APP\\BIG.BIN: the first installs it into a fresh prefix,
the second replaces it, which keeps the old file in the install record's
undo store. Each run takes turns: a fresh install, then the replacement,
a fresh prefix each time, with `sync` before each install. The figures are
medians: the time of each install from start to end, the blocks the
replacement left allocated in the prefix beyond those of the new file
(summed over the inodes of the prefix, each once, so a hard link counts
nothing), how the old content was kept ("link" or "copy", from the
record), and, for comparison, how long a copy of the old file takes
(`cp`), which is what keeping it by copy would cost.

Then many small files: an installer of FILES files of 2 KB in one
directory is run into a fresh prefix, then again over the files it made
(every file replaced, its old content kept), `sync` before each run; the
medians of both. --work puts the prefixes on the file system to measure
(what a replacement syncs depends on it, see uninstalling.md).

Usage: replace_bench.py --build DIR [--runs N] [--work DIR] [--files N] [--only big|small]
"""
import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

MB = 1024 * 1024
SIZE = 100 * MB


def blocks_of_tree(root):
    """The 512-byte blocks the inodes below root hold, each inode once."""
    seen, total = set(), 0
    for directory, dirs, files in os.walk(root):
        for name in dirs + files:
            st = os.lstat(os.path.join(directory, name))
            if (st.st_dev, st.st_ino) not in seen:
                seen.add((st.st_dev, st.st_ino))
                total += st.st_blocks
    return total


def fresh_prefix(path):
    shutil.rmtree(path, ignore_errors=True)
    for d in ("dosdevices", "drive_c/WINDOWS/SYSTEM", "drive_c/WINDOWS/TEMP"):
        os.makedirs(os.path.join(path, d), exist_ok=True)
    os.chmod(path, 0o700)
    os.symlink("../drive_c", os.path.join(path, "dosdevices", "c:"))
    os.symlink("/", os.path.join(path, "dosdevices", "z:"))


def run_installer(installer, prefix):
    env = dict(os.environ, W16PREFIX=prefix, W16_DISPLAY="headless")
    for name in ("W16_INPUT", "W16_TRACE", "W16_REPORT", "W16_SNAPSHOTS", "W16_DESKTOP_ENTRIES", "W16_FAULTS"):
        env.pop(name, None)
    subprocess.run(["sync"], check=True)
    start = time.perf_counter()
    subprocess.run([installer], env=env, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def kept_as(prefix):
    with open(os.path.join(prefix, "install16", "installs", "2", "record.jsonl"), encoding="utf-8") as f:
        for line in f:
            entry = json.loads(line)
            if entry.get("kind") == "path" and entry.get("dos_path") == "C:\\APP\\BIG.BIN":
                return entry.get("kept")
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work")
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--only", choices=["big", "small"])
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    work = os.path.abspath(args.work or os.path.join(build, "replace-bench"))
    os.makedirs(work, exist_ok=True)
    if args.only != "small":
        bench_big(build, work, args.runs)
    if args.only != "big":
        bench_small(build, work, args.runs, args.files)


def bench_small(build, work, runs, files):
    source = os.path.join(work, "small-%d" % files)
    installer = os.path.join(source, "SETUP.EXE")
    if not os.path.exists(os.path.join(source, "generated")):
        shutil.rmtree(source, ignore_errors=True)
        os.makedirs(os.path.join(source, "src"))
        rng = random.Random(files)
        with open(os.path.join(source, "setup.manifest"), "w") as m:
            m.write('title "SMALL"\n')
            for i in range(files):
                name = "S%05d.TXT" % i
                with open(os.path.join(source, "src", name), "wb") as f:
                    f.write(rng.randbytes(2048))
                m.write("file source=src/%s dest=C:\\APP\\FLAT\\%s\n" % (name, name))
        open(os.path.join(source, "generated"), "w").write("1")
    subprocess.run([os.path.join(build, "install16-pack"), "-q", os.path.join(source, "setup.manifest"), "-o",
                    installer, "--stub", os.path.join(build, "install16.stub")], check=True)
    fresh, again = [], []
    prefix = os.path.join(work, "prefix")
    for _ in range(runs):
        fresh_prefix(prefix)
        fresh.append(run_installer(installer, prefix))
        again.append(run_installer(installer, prefix))
    shutil.rmtree(prefix, ignore_errors=True)
    print(f"installing {files} files of 2 KB in one directory, median of {runs} runs:")
    print(f"  into a fresh prefix                  {statistics.median(fresh):.3f}s")
    print(f"  over themselves (old content kept)   {statistics.median(again):.3f}s"
          f"    {statistics.median(again) / files * 1e6:.0f} us a file")


def bench_big(build, work, runs):
    installers = []
    stub = os.path.join(build, "install16.stub")
    for name, seed in (("FIRST", 1), ("SECOND", 2)):
        installer = os.path.join(work, name + ".EXE")
        installers.append(installer)
        source = os.path.join(work, name + ".BIN")
        if not os.path.exists(source):
            with open(source, "wb") as f:
                f.write(random.Random(seed).randbytes(SIZE))
        with open(os.path.join(work, name + ".manifest"), "w") as f:
            f.write(f'title "{name}"\nlevel 1\nfile source={name}.BIN dest=C:\\APP\\BIG.BIN\n')
        # Packed again with every stub: the installer is the stub under test.
        subprocess.run([os.path.join(build, "install16-pack"), "-q", os.path.join(work, name + ".manifest"), "-o",
                        installer, "--stub", stub], check=True)

    fresh, replace, extra, copies, kept = [], [], [], [], set()
    prefix = os.path.join(work, "prefix")
    for _ in range(runs):
        fresh_prefix(prefix)
        fresh.append(run_installer(installers[0], prefix))
        before = blocks_of_tree(prefix)
        big = os.path.join(prefix, "drive_c", "APP", "BIG.BIN")
        replace.append(run_installer(installers[1], prefix))
        extra.append(blocks_of_tree(prefix) - before - os.lstat(big).st_blocks)
        kept.add(kept_as(prefix))
        subprocess.run(["sync"], check=True)
        start = time.perf_counter()
        shutil.copyfile(big, big + ".copy")
        os.fsync(os.open(big + ".copy", os.O_RDONLY))
        copies.append(time.perf_counter() - start)
    shutil.rmtree(prefix, ignore_errors=True)

    print(f"replacing a {SIZE // MB} MB file, median of {runs} runs:")
    print(f"  installing it into a fresh prefix    {statistics.median(fresh):.3f}s")
    print(f"  replacing it (old content kept)      {statistics.median(replace):.3f}s")
    print(f"  kept as: {', '.join(sorted(str(k) for k in kept))}; blocks the replacement added beyond the new "
          f"file's: {statistics.median(extra) * 512 // 1024} KB")
    print(f"  a copy of the old file would take    {statistics.median(copies):.3f}s and {SIZE // MB} MB")


if __name__ == "__main__":
    sys.exit(main())
