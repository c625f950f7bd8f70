#!/usr/bin/python3
"""refusal_bench.py: how long `install16 FILE` takes to tell that a large file
is no installer, and install16-list the same.

The bare install16 runs installer files built with any stub, so it searches
each file for an installation archive before anything else happens. The
search looks at a bounded part of a file (the first 16 MiB at most), so a
file of 100 MB must be refused as fast as a small one. The benchmark makes
files of 100 MB (the same bytes every time) of four kinds and times
`install16 FILE` on each (exit status 4, nothing made in the prefix) and
`install16-list FILE`. A figure is the median of the runs, from starting
the program to its end.

Usage: refusal_bench.py --build DIR [--runs N] [--size MB] [--work DIR]
  --build   the build directory that holds install16.stub and install16-list
  --work    where the files are kept between runs (default: DIR/refusal-bench)
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

MB = 1000 * 1000
GENERATOR_VERSION = "1"


def host_libraries():
    """The host's shared libraries, in name order, as one byte stream."""
    found = []
    for top in ("/usr/lib/x86_64-linux-gnu", "/usr/lib64", "/usr/lib"):
        if os.path.isdir(top):
            found += sorted(os.path.join(top, n) for n in os.listdir(top) if ".so" in n)
    for path in found:
        if os.path.isfile(path) and not os.path.islink(path):
            with open(path, "rb") as f:
                yield f.read()


def make_files(work, size):
    """Four files of `size` bytes: random bytes, zero bytes, the host's
    libraries one behind the other, and a zip archive of random bytes."""
    stamp = os.path.join(work, "generated-%s-%d" % (GENERATOR_VERSION, size))
    files = {name: os.path.join(work, name) for name in ("random", "zeros", "libraries", "zip")}
    if os.path.exists(stamp):
        return files
    os.makedirs(work, exist_ok=True)
    rng = random.Random(5)
    with open(files["random"], "wb") as f:
        f.write(rng.randbytes(size))
    with open(files["zeros"], "wb") as f:
        f.truncate(size)
    with open(files["libraries"], "wb") as f:
        left = size
        while left > 0:
            for data in host_libraries():
                piece = data[:left]
                f.write(piece)
                left -= len(piece)
                if left <= 0:
                    break
    with zipfile.ZipFile(files["zip"], "w", zipfile.ZIP_STORED) as z:
        for i in range(10):
            z.writestr("PART%d.BIN" % i, rng.randbytes(size // 10 - 200))
    with open(stamp, "w") as f:
        f.write("ok\n")
    return files


def timed(command, env):
    start = time.perf_counter()
    run = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return time.perf_counter() - start, run.returncode, run.stderr.decode(errors="replace")


def main():
    ap = argparse.ArgumentParser(description="refusing files that are no installers")
    ap.add_argument("--build", required=True)
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--size", type=int, default=100)
    ap.add_argument("--work")
    args = ap.parse_args()
    stub = os.path.join(args.build, "install16.stub")
    lister = os.path.join(args.build, "install16-list")
    files = make_files(args.work or os.path.join(args.build, "refusal-bench"), args.size * MB)
    scratch = tempfile.mkdtemp(prefix="i16refuse.")
    prefix = os.path.join(scratch, "prefix")
    env = {k: v for k, v in os.environ.items() if not k.startswith("W16")}
    env.update({"W16PREFIX": prefix, "W16_DISPLAY": "headless", "HOME": scratch})
    failed = False
    print("%-10s %8s | %12s %14s" % ("file", "MB", "install16", "install16-list"))
    try:
        for name, path in files.items():
            stub_times, list_times = [], []
            for _ in range(args.runs):
                seconds, status, err = timed([stub, path], env)
                if status != 4 or os.path.exists(prefix):
                    print("%s: install16 ended with %d (%s), prefix made: %s" %
                          (name, status, err.strip(), os.path.exists(prefix)), file=sys.stderr)
                    failed = True
                stub_times.append(seconds)
                seconds, status, _ = timed([lister, path], env)
                if status != 1:
                    print("%s: install16-list ended with %d" % (name, status), file=sys.stderr)
                    failed = True
                list_times.append(seconds)
            print("%-10s %8.1f | %11.3fs %13.3fs" % (name, os.path.getsize(path) / MB,
                                                     statistics.median(stub_times), statistics.median(list_times)))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
