#!/usr/bin/python3
"""install_bench.py: whole installs, next to unzip and bsdtar on the same files.

For each shape of application the benchmark generates the files (the same
bytes every time), builds an installer of them with install16-pack and a zip
archive with `zip -6`, and then installs them, alternating between the
installer (headless, in a fresh prefix), `unzip` and `bsdtar`, a fresh target
directory for every run. Each figure is the median of the runs; the ratios
are install16's median over the peer's (below 1.00: install16 is faster).
Peak RSS is each program's own, from wait4. The first install of every shape
is checked against the generated files.

It also times the packer against `zip -6 -r` and `tar -c | pigz -6` on the
100 MB application, and checks that every --jobs value gives the same bytes,
and install16-list -x against unzip on 10,000 and 20,000 files in one
directory.

Usage: install_bench.py --build DIR [--quick] [--only SHAPE[,SHAPE]] [--runs N]
                        [--work DIR] [--no-pack] [--json FILE]
  --build   the build directory that holds install16.stub and install16-pack
  --quick   the shapes without the 1 GB application, 3 runs each
  --only    only these shapes (names as printed), "pack" for the packer,
            "extract" for install16-list -x
  --work    where generated files and archives are kept between runs
            (default: DIR/install-bench); they are made again when missing
  --json    also write the figures as JSON
"""
import argparse
import hashlib
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

GENERATOR_VERSION = "1"  # bump when the generated files change
KB = 1024
MB = 1024 * 1024


# ---- The files -------------------------------------------------------------

def make_corpora(seed=9):
    """Three 4 MB pools the files are cut from: text, program-like bytes and
    bytes that do not compress."""
    rng = random.Random(seed)
    letters = "etaoinshrdlucmfwypvbgkqjxz"
    weights = [12.7, 9.1, 8.2, 7.5, 7.0, 6.7, 6.3, 6.1, 6.0, 4.3, 4.0, 2.8, 2.8, 2.4, 2.2, 2.0, 2.0, 1.9,
               1.5, 1.0, 0.8, 0.8, 0.2, 0.2, 0.2, 0.1]
    vocabulary = ["".join(rng.choices(letters, weights, k=rng.randint(1, 10))) for _ in range(3000)]
    zipf = [1.0 / (i + 1) for i in range(len(vocabulary))]
    words = rng.choices(vocabulary, zipf, k=800000)
    text = []
    for i, w in enumerate(words):
        text.append(w)
        text.append(". " if i % 13 == 12 else "\r\n" if i % 97 == 96 else " ")
    text = "".join(text).encode()[:4 * MB]
    # Program-like: a skewed byte distribution with runs of repeated short
    # sequences, as code and tables have.
    byte_weights = [40 if b == 0 else 8 if b in (0xFF, 0x8B, 0x89, 0x48, 0xE8) else 1 for b in range(256)]
    pieces = []
    size = 0
    while size < 4 * MB:
        chunk = bytes(rng.choices(range(256), byte_weights, k=rng.randint(16, 256)))
        pieces.append(chunk * rng.randint(1, 3))
        size += len(pieces[-1])
    program = b"".join(pieces)[:4 * MB]
    noise = rng.randbytes(4 * MB)
    return [text, program, noise]


def file_bytes(corpora, rng, size):
    """A file's content: text, program bytes or noise, from a random place."""
    pool = corpora[rng.choices([0, 1, 2], [45, 35, 20])[0]]
    out = bytearray()
    while len(out) < size:
        start = rng.randrange(len(pool))
        out += pool[start:start + size - len(out)]
    return bytes(out)


EXTENSIONS = ["DAT", "TXT", "DLL", "EXE", "HLP", "BMP", "INI", "WAV"]


def scaled(sizes, total, low, high):
    """Sizes scaled so that they add up to about total, each kept in [low, high]."""
    factor = total / sum(sizes)
    return [min(high, max(low, int(s * factor))) for s in sizes]


def layout(name, rng):
    """The relative paths and sizes of a shape's files."""
    files = []
    if name == "one-file":  # start-up: one small file
        files.append(("README.TXT", 4 * KB))
    elif name == "large":  # 192 large files, 60 MB, in four directories
        sizes = scaled([rng.lognormvariate(0, 0.8) for _ in range(192)], 60 * MB, 16 * KB, 8 * MB)
        for i, s in enumerate(sizes):
            files.append(("PART%d/LARGE%03d.%s" % (i % 4, i, EXTENSIONS[i % 8]), s))
    elif name == "app":  # 4,824 files, 100 MB, in a tree of directories
        sizes = scaled([rng.lognormvariate(0, 1.8) for _ in range(4824)], 100 * MB, 64, 12 * MB)
        dirs = ["MODULE%02d/SUB%d" % (d // 4, d % 4) if d % 4 else "MODULE%02d" % (d // 4) for d in range(120)]
        for i, s in enumerate(sizes):
            files.append(("%s/F%05d.%s" % (dirs[rng.randrange(len(dirs))], i, EXTENSIONS[i % 8]), s))
    elif name == "small-dirs":  # 3,000 files of 1-8 KB in directories of 100
        for i in range(3000):
            files.append(("DIR%02d/S%05d.%s" % (i // 100, i, EXTENSIONS[i % 8]), rng.randint(1 * KB, 8 * KB)))
    elif name.startswith("flat-"):  # N files of 1-8 KB in one directory
        for i in range(int(name[5:])):
            files.append(("FLAT/S%05d.%s" % (i, EXTENSIONS[i % 8]), rng.randint(1 * KB, 8 * KB)))
    elif name == "1gb":  # a generated 1 GB application: 16,000 files in a deep tree
        sizes = scaled([rng.lognormvariate(0, 2.0) for _ in range(16000)], 1024 * MB, 64, 160 * MB)
        dirs = []
        for a in range(16):
            dirs.append("PKG%02d" % a)
            for b in range(10):
                dirs.append("PKG%02d/LIB%d" % (a, b))
                dirs.append("PKG%02d/LIB%d/RES" % (a, b))
        for i, s in enumerate(sizes):
            files.append(("%s/G%05d.%s" % (dirs[rng.randrange(len(dirs))], i, EXTENSIONS[i % 8]), s))
    else:
        raise SystemExit("install_bench: no shape " + name)
    return files


SHAPES = ["one-file", "large", "app", "small-dirs", "flat-2000", "flat-3000", "flat-4000", "flat-8000", "flat-16000",
          "1gb"]
EXTRACT_SHAPES = ["app", "flat-10000", "flat-20000"]  # install16-list -x against unzip and bsdtar
QUICK_SHAPES = SHAPES[:-1]


def generate(shape_dir, name, corpora):
    """The shape's source tree, manifest, installer and zip, when not there yet."""
    stamp = os.path.join(shape_dir, "generated")
    if os.path.exists(stamp) and open(stamp).read() == GENERATOR_VERSION:
        return
    shutil.rmtree(shape_dir, ignore_errors=True)
    src = os.path.join(shape_dir, "src")
    rng = random.Random(name)
    entries = layout(name, rng)
    for path, size in entries:
        host = os.path.join(src, path)
        os.makedirs(os.path.dirname(host), exist_ok=True)
        with open(host, "wb") as f:
            f.write(file_bytes(corpora, rng, size))
    with open(os.path.join(shape_dir, "setup.manifest"), "w") as m:
        m.write('title "%s"\n' % name)
        for path, _ in entries:
            m.write("file source=src/%s dest=C:\\APP\\%s\n" % (path, path.replace("/", "\\")))
    subprocess.run(["zip", "-6", "-r", "-q", "../app.zip", "."], cwd=src, check=True)
    open(stamp, "w").write(GENERATOR_VERSION)


def pack(build, shape_dir, extra=()):
    out = os.path.join(shape_dir, "SETUP.EXE")
    subprocess.run([os.path.join(build, "install16-pack"), os.path.join(shape_dir, "setup.manifest"), "-o", out,
                    "--level", "6", "--quiet", *extra], check=True)
    return out


def tree_digest(root, skip=()):
    """Relative path -> (size, sha1) of every file under root but those
    whose names are in skip."""
    out = {}
    for dirpath, _, names in os.walk(root):
        for n in names:
            host = os.path.join(dirpath, n)
            rel = os.path.relpath(host, root)
            if n in skip:
                continue
            h = hashlib.sha1()
            with open(host, "rb") as f:
                for block in iter(lambda: f.read(MB), b""):
                    h.update(block)
            out[rel] = (os.path.getsize(host), h.hexdigest())
    return out


# ---- Running and measuring --------------------------------------------------

def clean_env():
    env = {k: v for k, v in os.environ.items() if not k.startswith("W16")}
    env["W16_DISPLAY"] = "headless"
    return env


def timed(argv, env=None, cwd=None, shell=False):
    """Wall-clock seconds and peak RSS (KB) of one run; fails on a non-zero
    exit. The program runs under /usr/bin/time, which reports its peak RSS:
    a child of this interpreter would count the interpreter's pages, which
    it holds until exec, as its own."""
    if shell:
        argv = ["sh", "-c", argv]
    fd, report = tempfile.mkstemp(prefix="rss.")
    os.close(fd)
    start = time.perf_counter()
    p = subprocess.run(["/usr/bin/time", "-q", "-o", report, "-f", "%M", *argv], env=env, cwd=cwd,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    text = open(report).read().split()
    os.unlink(report)
    if p.returncode != 0:
        raise SystemExit("install_bench: %s failed (%d): %s" %
                         (" ".join(argv), p.returncode, p.stderr.decode(errors="replace")))
    return seconds, int(text[-1]) if text else 0


def run_install(tool, installer, zip_path, run_dir):
    """One install into the fresh directory run_dir; (seconds, rss_kb, the installed tree)."""
    os.sync()
    if tool == "install16":
        env = clean_env()
        env["W16PREFIX"] = os.path.join(run_dir, "prefix")
        s, rss = timed([installer], env=env, cwd=run_dir)
        return s, rss, os.path.join(run_dir, "prefix", "drive_c", "APP")
    if tool == "unzip":
        s, rss = timed(["unzip", "-q", "-o", zip_path, "-d", run_dir])
    else:
        s, rss = timed(["bsdtar", "-xf", zip_path, "-C", run_dir])
    return s, rss, run_dir


INSTALLERS = ["install16", "unzip", "bsdtar"]
# Shapes measured against the floor of install16's own host calls too
# (bench/host_calls_bench.cpp, its install16 sequence for as many files),
# taking turns with the others.
FLOOR_SHAPES = ["flat-8000"]


def run_floor(build, files, run_dir):
    """One run of the host calls alone for `files` files; its seconds."""
    os.sync()
    out = subprocess.run([os.path.join(build, "bench", "host_calls_bench"), run_dir, str(files), "--only",
                          "install16"], check=True, stdout=subprocess.PIPE).stdout
    return float(out.decode().split()[-1])


def bench_shape(build, work, name, runs, corpora):
    shape_dir = os.path.join(work, name)
    generate(shape_dir, name, corpora)
    installer = pack(build, shape_dir)
    zip_path = os.path.join(shape_dir, "app.zip")
    src = os.path.join(shape_dir, "src")
    scratch = os.path.join(work, "scratch")
    os.makedirs(scratch, exist_ok=True)
    tools = INSTALLERS + (["floor"] if name in FLOOR_SHAPES else [])
    times = {t: [] for t in tools}
    rss = {t: 0 for t in tools}
    checked = False
    files = len(layout(name, random.Random(name)))
    for r in range(runs):
        order = tools[r % len(tools):] + tools[:r % len(tools)]
        for tool in order:
            run_dir = tempfile.mkdtemp(dir=scratch)
            if tool == "floor":
                times[tool].append(run_floor(build, files, os.path.join(run_dir, "floor")))
                shutil.rmtree(run_dir)
                continue
            s, kb, target = run_install(tool, installer, zip_path, run_dir)
            times[tool].append(s)
            rss[tool] = max(rss[tool], kb)
            if tool == "install16" and not checked:
                want = tree_digest(src)
                got = tree_digest(target, skip=("INSTALL.LOG",))
                if want != got:
                    missing = sorted(set(want) - set(got))[:3]
                    wrong = sorted(k for k in want if k in got and want[k] != got[k])[:3]
                    raise SystemExit("install_bench: %s: the installed tree differs (missing %s, wrong %s)" %
                                     (name, missing, wrong))
                checked = True
            shutil.rmtree(run_dir)
    size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(src) for f in fs)
    med = {t: statistics.median(times[t]) for t in tools}
    result = {
        "shape": name, "files": files, "bytes": size, "runs": runs,
        "installer_bytes": os.path.getsize(installer), "zip_bytes": os.path.getsize(zip_path),
        "seconds": med, "all_seconds": times, "rss_kb": rss,
        "ratio_unzip": med["install16"] / med["unzip"], "ratio_bsdtar": med["install16"] / med["bsdtar"],
    }
    if "floor" in med:
        result["ratio_floor"] = med["install16"] / med["floor"]
    return result


def bench_packer(build, work, runs, corpora):
    """The packer on the 100 MB application against zip -6 and tar | pigz -6."""
    shape_dir = os.path.join(work, "app")
    generate(shape_dir, "app", corpora)
    src = os.path.join(shape_dir, "src")
    out = os.path.join(work, "scratch-pack")
    os.makedirs(out, exist_ok=True)
    manifest = os.path.join(shape_dir, "setup.manifest")
    packer = os.path.join(build, "install16-pack")
    has_jobs = b"--jobs" in subprocess.run([packer, "--help"], capture_output=True).stdout + \
        subprocess.run([packer, "--help"], capture_output=True).stderr
    cores = os.cpu_count()

    def packer_argv(level, extra=()):
        return [packer, manifest, "-o", os.path.join(out, "SETUP.EXE"), "--quiet", "--level", str(level), *extra]

    commands = {
        "install16-pack": packer_argv(6),
        "zip -6": None,
        "tar | pigz -6": None,
    }
    if has_jobs:
        commands["install16-pack --jobs 1"] = packer_argv(6, ["--jobs", "1"])
    times = {k: [] for k in commands}
    sizes = {}
    for r in range(runs):
        keys = list(commands)
        keys = keys[r % len(keys):] + keys[:r % len(keys)]
        for k in keys:
            if k == "zip -6":
                target = os.path.join(out, "app.zip")
                if os.path.exists(target):
                    os.unlink(target)
                s, _ = timed(["zip", "-6", "-r", "-q", target, "."], cwd=src)
            elif k == "tar | pigz -6":
                target = os.path.join(out, "app.tar.gz")
                s, _ = timed("tar -cf - . | pigz -6 > '%s'" % target, cwd=src, shell=True)
            else:
                target = os.path.join(out, "SETUP.EXE")
                s, _ = timed(commands[k])
            times[k].append(s)
            sizes[k] = os.path.getsize(target)
    result = {"cores": cores, "seconds": {k: statistics.median(v) for k, v in times.items()},
              "all_seconds": times, "bytes": sizes}
    if has_jobs:
        digests = {}
        for jobs in [1, 2, 5, cores]:
            subprocess.run(packer_argv(6, ["--jobs", str(jobs)]), check=True)
            digests[jobs] = hashlib.sha1(open(os.path.join(out, "SETUP.EXE"), "rb").read()).hexdigest()
        result["same_bytes_for_every_jobs"] = len(set(digests.values())) == 1
        if not result["same_bytes_for_every_jobs"]:
            raise SystemExit("install_bench: the packer's output depends on --jobs: %s" % digests)
        compressors = {}
        for level in (6, 9, 12):
            argv = packer_argv(level, ["--compressor", "libdeflate"])
            if subprocess.run(argv, capture_output=True).returncode != 0:
                break
            s = statistics.median([timed(argv)[0] for _ in range(runs)])
            compressors["libdeflate -%d" % level] = (s, os.path.getsize(os.path.join(out, "SETUP.EXE")))
        for level in (6, 9):
            argv = packer_argv(level)
            s = statistics.median([timed(argv)[0] for _ in range(runs)])
            compressors["zlib -%d" % level] = (s, os.path.getsize(os.path.join(out, "SETUP.EXE")))
        result["compressors"] = compressors
        # The same application installed from each, alternating: libdeflate's
        # smaller members should cost no more to decode.
        installers = {}
        for name, extra in (("zlib -6", []), ("libdeflate -12", ["--compressor", "libdeflate"])):
            path = os.path.join(out, name.replace(" ", "") + ".EXE")
            subprocess.run(packer_argv(12 if extra else 6, extra) + ["-o", path], check=True)
            installers[name] = path
        install_times = {k: [] for k in installers}
        for r in range(runs):
            for name in (list(installers) if r % 2 == 0 else list(installers)[::-1]):
                run_dir = tempfile.mkdtemp(dir=out)
                install_times[name].append(run_install("install16", installers[name], None, run_dir)[0])
                shutil.rmtree(run_dir)
        result["install_seconds"] = {k: statistics.median(v) for k, v in install_times.items()}
    shutil.rmtree(out)
    return result


def bench_extract(build, work, runs, corpora):
    """install16-list -x against unzip and bsdtar on the same files: the
    100 MB application, and many files in one directory (the time of each
    and how it grows from 10,000 files to 20,000), with each one's peak
    RSS."""
    lister = os.path.join(build, "install16-list")
    scratch = os.path.join(work, "scratch-extract")
    os.makedirs(scratch, exist_ok=True)
    results = []
    tools = ["install16-list", "unzip", "bsdtar"]
    for name in EXTRACT_SHAPES:
        shape_dir = os.path.join(work, name)
        generate(shape_dir, name, corpora)
        installer = pack(build, shape_dir)
        zip_path = os.path.join(shape_dir, "app.zip")
        times = {t: [] for t in tools}
        rss = {t: 0 for t in tools}
        for r in range(runs):
            for tool in tools[r % 3:] + tools[:r % 3]:
                run_dir = tempfile.mkdtemp(dir=scratch)
                os.sync()
                if tool == "unzip":
                    s, kb = timed(["unzip", "-q", "-o", zip_path, "-d", run_dir])
                elif tool == "bsdtar":
                    s, kb = timed(["bsdtar", "-xf", zip_path, "-C", run_dir])
                else:
                    s, kb = timed([lister, "-x", "-q", "-d", run_dir, installer])
                    if r == 0:
                        want = tree_digest(os.path.join(shape_dir, "src"))
                        if tree_digest(os.path.join(run_dir, "C", "APP")) != want:
                            raise SystemExit("install_bench: %s: the extracted tree differs" % name)
                times[tool].append(s)
                rss[tool] = max(rss[tool], kb)
                shutil.rmtree(run_dir)
        med = {t: statistics.median(v) for t, v in times.items()}
        results.append({"shape": name, "files": len(layout(name, random.Random(name))), "runs": runs,
                        "seconds": med, "all_seconds": times, "rss_kb": rss,
                        "ratio_unzip": med["install16-list"] / med["unzip"],
                        "ratio_bsdtar": med["install16-list"] / med["bsdtar"]})
    shutil.rmtree(scratch)
    return results


# ---- Report -----------------------------------------------------------------

def print_shapes(results):
    print("%-11s %6s %8s | %9s %9s %9s | %7s %7s | %8s %8s %8s" %
          ("shape", "files", "MB", "install16", "unzip", "bsdtar", "/unzip", "/bsdtar",
           "RSS i16", "unzip", "bsdtar"))
    for r in results:
        s = r["seconds"]
        print("%-11s %6d %8.1f | %8.3fs %8.3fs %8.3fs | %7.2f %7.2f | %6.1fMB %6.1fMB %6.1fMB" %
              (r["shape"], r["files"], r["bytes"] / MB, s["install16"], s["unzip"], s["bsdtar"],
               r["ratio_unzip"], r["ratio_bsdtar"], r["rss_kb"]["install16"] / 1024, r["rss_kb"]["unzip"] / 1024,
               r["rss_kb"]["bsdtar"] / 1024))
    by_name = {r["shape"]: r for r in results}
    if "flat-4000" in by_name and "flat-8000" in by_name:
        print("8,000 files in one directory against 4,000: install16 %.2fx, unzip %.2fx" %
              (by_name["flat-8000"]["seconds"]["install16"] / by_name["flat-4000"]["seconds"]["install16"],
               by_name["flat-8000"]["seconds"]["unzip"] / by_name["flat-4000"]["seconds"]["unzip"]))
    for r in results:
        if "ratio_floor" in r:
            print("%s against the floor of its own host calls: install16 %.1f us a file, the calls alone %.1f us a "
                  "file: %.2f" % (r["shape"], r["seconds"]["install16"] / r["files"] * 1e6,
                                  r["seconds"]["floor"] / r["files"] * 1e6, r["ratio_floor"]))
    if results:
        print("worst ratio against unzip: %.2f; largest peak RSS of install16: %.1f MB" %
              (max(r["ratio_unzip"] for r in results), max(r["rss_kb"]["install16"] for r in results) / 1024))


def print_extract(results):
    print("%-11s %6s | %14s %9s %9s | %7s %7s | %8s %8s %8s" %
          ("extract", "files", "install16-list", "unzip", "bsdtar", "/unzip", "/bsdtar", "RSS list", "unzip",
           "bsdtar"))
    for r in results:
        s, kb = r["seconds"], r["rss_kb"]
        print("%-11s %6d | %13.3fs %8.3fs %8.3fs | %7.2f %7.2f | %6.1fMB %6.1fMB %6.1fMB" %
              (r["shape"], r["files"], s["install16-list"], s["unzip"], s["bsdtar"], r["ratio_unzip"],
               r["ratio_bsdtar"], kb["install16-list"] / 1024, kb["unzip"] / 1024, kb["bsdtar"] / 1024))
    by_name = {r["shape"]: r for r in results}
    if "flat-10000" in by_name and "flat-20000" in by_name:
        a, b = by_name["flat-10000"], by_name["flat-20000"]
        print("%d files in one directory against %d: install16-list %.2fx, unzip %.2fx" %
              (b["files"], a["files"], b["seconds"]["install16-list"] / a["seconds"]["install16-list"],
               b["seconds"]["unzip"] / a["seconds"]["unzip"]))


def print_packer(p):
    print("packer on the 100 MB application, %d cores:" % p["cores"])
    for k, s in p["seconds"].items():
        print("  %-24s %7.3fs %10d bytes" % (k, s, p["bytes"][k]))
    if "same_bytes_for_every_jobs" in p:
        print("  --jobs 1, 2, 5 and %d give the same bytes: %s" % (p["cores"], p["same_bytes_for_every_jobs"]))
    for k, (s, size) in p.get("compressors", {}).items():
        print("  %-24s %7.3fs %10d bytes" % (k, s, size))
    for k, s in p.get("install_seconds", {}).items():
        print("  installing the %s installer: %.3fs" % (k, s))
    print("  install16-pack / (tar | pigz -6): %.2f" % (p["seconds"]["install16-pack"] / p["seconds"]["tar | pigz -6"]))


def main():
    ap = argparse.ArgumentParser(description="whole installs against unzip and bsdtar")
    ap.add_argument("--build", required=True)
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--only")
    ap.add_argument("--runs", type=int)
    ap.add_argument("--work")
    ap.add_argument("--no-pack", action="store_true")
    ap.add_argument("--json")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    work = os.path.abspath(a.work or os.path.join(build, "install-bench"))
    os.makedirs(work, exist_ok=True)
    shapes = QUICK_SHAPES if a.quick else SHAPES
    do_pack = not a.no_pack
    do_extract = not a.quick
    if a.only:
        wanted = a.only.split(",")
        do_pack = "pack" in wanted
        do_extract = "extract" in wanted
        shapes = [s for s in SHAPES if s in wanted]
    runs = a.runs or (3 if a.quick else 5)
    corpora = make_corpora()
    results = []
    for name in shapes:
        shape_runs = min(runs, 3) if name == "1gb" else 4 * runs if name == "one-file" else runs
        print("shape %s: %d runs ..." % (name, shape_runs), file=sys.stderr, flush=True)
        results.append(bench_shape(build, work, name, shape_runs, corpora))
    if results:
        print_shapes(results)
    extracted = None
    if do_extract:
        print("extraction: %d runs ..." % runs, file=sys.stderr, flush=True)
        extracted = bench_extract(build, work, runs, corpora)
        print_extract(extracted)
    packer = None
    if do_pack:
        print("packer: %d runs ..." % runs, file=sys.stderr, flush=True)
        packer = bench_packer(build, work, runs, corpora)
        print_packer(packer)
    if a.json:
        with open(a.json, "w") as f:
            json.dump({"shapes": results, "extract": extracted, "packer": packer}, f, indent=1)


if __name__ == "__main__":
    main()
