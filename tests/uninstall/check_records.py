#!/usr/bin/python3
"""check_records.py RECORD_SCHEMA LIST_SCHEMA LISTING PREFIX: checks the
install records of a prefix and a --list --json listing as their readers
would.

Every line of every PREFIX/install16/installs/N/record.jsonl must be valid
against RECORD_SCHEMA and carry the check that chains it to the line before
(SHA-256 of the previous check and the line's bytes up to ',"check":'), and
a record that has its end line nothing after it;
LISTING (a file) must be valid against LIST_SCHEMA and name the same
installs. Prints one line per install ("N KIND KIND ..." with the kinds of
its lines in order) and exits 1 with the reasons on stderr when anything
does not hold.
"""
import glob
import hashlib
import json
import os
import sys

import jsonschema


def validator(path):
    with open(path, encoding="utf-8") as f:
        schema = json.load(f)
    cls = jsonschema.validators.validator_for(schema)
    cls.check_schema(schema)
    return cls(schema)


def main():
    records, listing_schema, listing_path, prefix = sys.argv[1:5]
    record_validator, list_validator = validator(records), validator(listing_schema)
    problems = []
    numbers = []
    for path in sorted(glob.glob(os.path.join(prefix, "install16", "installs", "*", "record.jsonl")),
                       key=lambda p: int(os.path.basename(os.path.dirname(p)))):
        number = int(os.path.basename(os.path.dirname(path)))
        numbers.append(number)
        previous, kinds = "", []
        with open(path, "rb") as f:
            pieces = f.read().split(b"\n")
            for n, raw in enumerate(pieces[:-1], 1):
                at = raw.rfind(b',"check":"')
                body, check = raw[:at], raw[at + 10:at + 74].decode()
                if hashlib.sha256(previous.encode() + body).hexdigest() != check:
                    problems.append(f"{path}:{n}: the check does not match")
                previous = check
                line = json.loads(raw.decode("utf-8"))
                problems += [f"{path}:{n}: {'/'.join(map(str, e.absolute_path))}: {e.message}"
                             for e in record_validator.iter_errors(line)]
                if line.get("n") != n:
                    problems.append(f"{path}:{n}: n is {line.get('n')}")
                kinds.append(line.get("kind", "header"))
        # After the last line: nothing once the record has its end; from a
        # run that was stopped, the line it was writing and the zero bytes
        # of the file's reserved rest.
        if pieces[-1] and kinds[-1:] == ["end"]:
            problems.append(f"{path}: {len(pieces[-1])} bytes after its end line")
        print(number, " ".join(kinds))
    with open(listing_path, encoding="utf-8") as f:
        listing = json.load(f)
    problems += [f"listing: {'/'.join(map(str, e.absolute_path))}: {e.message}" for e in list_validator.iter_errors(listing)]
    if [i["number"] for i in listing.get("installs", [])] != numbers:
        problems.append(f"listing: names {[i['number'] for i in listing.get('installs', [])]}, the prefix holds {numbers}")
    if problems:
        for p in problems:
            print(p, file=sys.stderr)
        sys.exit(1)


main()
