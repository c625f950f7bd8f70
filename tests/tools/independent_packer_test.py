"""independent_packer_test.py: install16-list on installers it did not make.

An installer written by independent_packer.py behind a stub of random bytes,
its members compressed by zlib, zopfli and libdeflate, extracts to a tree
equal to its sources with their DOS dates as modification times; its JSON
listing and test, and those of install16-pack's example installer, intact
and damaged, validate against the documented schema.

    python3 independent_packer_test.py --list LIST --pack PACK --schema SCHEMA --examples DIR
"""

import argparse
import hashlib
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import jsonschema

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import independent_packer as ip  # noqa: E402

ARGS = None


def dos_seconds(date, dos_time):
    """The moment a DOS date and time name in local time."""
    fields = ((date >> 9) + 1980, (date >> 5) & 15, date & 31, dos_time >> 11, (dos_time >> 5) & 63,
              (dos_time & 31) * 2, 0, 0, -1)
    return int(time.mktime(fields))


def tree(root):
    found = {}
    for dirpath, _, files in os.walk(root):
        for name in files:
            full = os.path.join(dirpath, name)
            found[os.path.relpath(full, root)] = full
    return found


class Independent(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="i16indep.")
        rnd = random.Random(12)
        words = [b"alpha", b"beta", b"gamma", b"delta", b"\r\n", b"install", b"16"]
        prose = b" ".join(rnd.choice(words) for _ in range(20000))
        noise = bytes(rnd.getrandbits(8) for _ in range(40000))
        cls.bmp = ip.bmp_file(21, 13)
        when = ip.dos_date(1993, 7, 14), ip.dos_time(9, 41, 58)
        cls.items = [
            ip.Bitmap(cls.bmp, x=10, y=20, compressor="libdeflate"),
            ip.Message("Setup", "Install the tools?"),
            ip.Prompt("%TOOLS%", "C:\\TOOLS\\ "),
            ip.File("%TOOLS%\\PROSE.TXT", prose, "zopfli", *when, description="Prose"),
            ip.File("%TOOLS%\\BIN\\NOISE.DAT", noise, "libdeflate", ip.dos_date(2001, 12, 31),
                    ip.dos_time(23, 59, 58)),
            ip.File("%SYS%\\TOOLS.DLL", prose[:5000] + noise[:5000], "zlib", ip.dos_date(1980, 1, 1), 0),
            ip.File("%WIN%\\TOOLS.INI", b"[Tools]\r\nmode=1\r\n", "zopfli", *when, flags=ip.COPY_IF_ABSENT),
            ip.File("C:\\TOOLS\\EMPTY.TXT", b"", "zlib", *when),
            ip.EndBlock(),
        ]
        cls.expected = {
            "BITMAPS/BITMAP0.BMP": (cls.bmp, None),
            "C/TOOLS/PROSE.TXT": (prose, cls.items[3]),
            "C/TOOLS/BIN/NOISE.DAT": (noise, cls.items[4]),
            "C/WINDOWS/SYSTEM/TOOLS.DLL": (cls.items[5].data, cls.items[5]),
            "C/WINDOWS/TOOLS.INI": (cls.items[6].data, cls.items[6]),
            "C/TOOLS/EMPTY.TXT": (b"", cls.items[7]),
        }
        stub = bytes(rnd.getrandbits(8) for _ in range(9000))
        cls.installer = os.path.join(cls.dir, "SETUP.EXE")
        with open(cls.installer, "wb") as f:
            f.write(ip.build_installer(stub, cls.items))
        with open(ARGS.schema) as f:
            cls.schema = json.load(f)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def run_list(self, *args, expect=0):
        run = subprocess.run([ARGS.list, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(run.returncode, expect, run.stdout.decode(errors="replace") + run.stderr.decode(errors="replace"))
        return run.stdout

    def json_of(self, *args, expect=0):
        doc = json.loads(self.run_list(*args, expect=expect))
        jsonschema.Draft202012Validator(self.schema).validate(doc)
        return doc

    def test_extracts_to_a_tree_equal_to_its_sources(self):
        out = os.path.join(self.dir, "out")
        self.run_list("--extract", "--quiet", "-d", out, self.installer)
        files = tree(out)
        self.assertEqual(sorted(files), sorted(self.expected))
        for name, (data, record) in self.expected.items():
            with open(files[name], "rb") as f:
                self.assertEqual(f.read(), data, name)
            if record:
                self.assertEqual(int(os.stat(files[name]).st_mtime), dos_seconds(record.date, record.time), name)

    def test_json_listing_and_test_validate_and_carry_the_sums(self):
        for mode in ([], ["--test"]):
            doc = self.json_of("--json", "--sha256", *mode, self.installer)
            self.assertEqual(doc["mode"], "test" if mode else "list")
            self.assertEqual(doc["installer"]["found_by"], "layout")
            self.assertIsNone(doc["installer"]["offset_field"])
            self.assertEqual(doc["installer"]["archive_offset"], 9000)
            self.assertTrue(doc["test"]["sound"])
            files = [r for r in doc["records"] if r["kind"] == "OP_FILE_COPY"]
            self.assertEqual([r["destination"] for r in files],
                             ["C:\\TOOLS\\PROSE.TXT", "C:\\TOOLS\\BIN\\NOISE.DAT", "C:\\WINDOWS\\SYSTEM\\TOOLS.DLL",
                              "C:\\WINDOWS\\TOOLS.INI", "C:\\TOOLS\\EMPTY.TXT"])
            for r, item in zip(files, [i for i in self.items if isinstance(i, ip.File)]):
                self.assertEqual(r["member"]["decode"]["sha256"], hashlib.sha256(item.data).hexdigest())
                self.assertEqual(r["member"]["decode"]["size"], len(item.data))
                self.assertEqual((r["file_date"], r["file_time"]), (item.date, item.time))
            bitmap = doc["records"][0]
            self.assertEqual(bitmap["member"]["decode"]["sha256"],
                             hashlib.sha256(ip.bitmap_block(self.bmp)).hexdigest())
            self.assertEqual(doc["records"][6]["flag_names"], ["COPY_IF_ABSENT"])
            self.assertTrue(doc["records"][1]["opens_block"])
            self.assertEqual(doc["records"][3]["depth"], 1)

    def test_damaged_installers_still_give_valid_documents(self):
        example = os.path.join(self.dir, "EXAMPLE.EXE")
        subprocess.run([ARGS.pack, os.path.join(ARGS.examples, "demo.manifest"), "-o", example, "--quiet"],
                       check=True)
        listing = self.json_of("--json", "--sha256", example)
        self.assertEqual(listing["installer"]["found_by"], "offset_field")
        good = os.path.join(self.dir, "good.json")
        with open(good, "w") as f:
            json.dump(listing, f)
        with open(example, "rb") as f:
            data = bytearray(f.read())
        last = listing["records"][-1]
        for r in listing["records"]:
            if "member" in r:
                last = r
        # The last member cut short, a byte of the first member changed,
        # and the archive offset field overwritten.
        cut = os.path.join(self.dir, "CUT.EXE")
        with open(cut, "wb") as f:
            f.write(data[:-10])
        doc = self.json_of("--json", cut, expect=1)
        self.assertTrue(doc["errors"])
        self.assertIn("error", [r for r in doc["records"] if r["index"] == last["index"]][0]["member"])

        flipped = bytearray(data)
        first = listing["records"][0]["member"]
        flipped[first["stream_position"] + 7] ^= 0x55
        changed = os.path.join(self.dir, "CHANGED.EXE")
        with open(changed, "wb") as f:
            f.write(flipped)
        doc = self.json_of("--json", "--check", good, changed, expect=1)
        self.assertFalse(doc["test"]["sound"])
        self.assertEqual(doc["test"]["checked_against"], good)

        field = listing["installer"]["offset_field"]["position"]
        moved = bytearray(data)
        moved[field:field + 4] = b"\xff\xff\xff\x7f"
        wrong = os.path.join(self.dir, "FIELD.EXE")
        with open(wrong, "wb") as f:
            f.write(moved)
        doc = self.json_of("--json", "--test", wrong, expect=1)
        self.assertEqual(doc["installer"]["found_by"], "layout")
        self.assertEqual(doc["test"]["damage"][0]["item"], "archive offset field")
        doc = self.json_of("--json", "--test", "--offset", str(listing["installer"]["archive_offset"]), example)
        self.assertEqual(doc["installer"]["found_by"], "forced")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", required=True)
    parser.add_argument("--pack", required=True)
    parser.add_argument("--schema", required=True)
    parser.add_argument("--examples", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
