#!/usr/bin/python3
"""check_report.py SCHEMA REPORT: checks a run report as its readers would.

Validates REPORT against the JSON Schema SCHEMA, checks that the installer's
and every written file's size and SHA-256 are those of the file on the host,
and prints the report's facts one per line (outcome, boxes, prompts, files,
DLL calls, signal; a line feed in a text as \\n) for the test to compare. Exits 1 with
the reasons on stderr when the report does not hold.
"""
import hashlib
import json
import sys

import jsonschema


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(65536), b""):
            digest.update(chunk)
    return digest.hexdigest()


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    with open(sys.argv[2], encoding="utf-8") as f:
        report = json.load(f)
    validator = jsonschema.validators.validator_for(schema)
    validator.check_schema(schema)
    problems = [f"{'/'.join(map(str, e.absolute_path))}: {e.message}"
                for e in validator(schema).iter_errors(report)]

    def check_file(entry, what):
        try:
            size, digest = len(open(entry["host_path"], "rb").read()), sha256_of(entry["host_path"])
        except OSError as e:
            problems.append(f"{what}: {e}")
            return
        if entry["size"] != size or entry["sha256"] != digest:
            problems.append(f"{what}: the report says {entry['size']} bytes, {entry['sha256']}; "
                            f"the file has {size} bytes, {digest}")

    if not problems:
        check_file(report["installer"], "installer")
        for entry in report["files"]:
            if entry["change"] == "written":
                check_file(entry, entry["dos_path"])
    if problems:
        for p in problems:
            print(p, file=sys.stderr)
        sys.exit(1)

    def line(text):
        return text.replace("\n", "\\n") if isinstance(text, str) else text

    outcome = report["outcome"]
    print(f"outcome {outcome['status']} {outcome['exit_code']} {line(outcome['message'])}")
    print(f"signal {outcome['signal']}")
    for box in report["boxes"]:
        print(f"box {line(box['caption'])}: {line(box['text'])} -> {box['answer']}")
    for prompt in report["prompts"]:
        print(f"prompt {prompt['macro']} = {prompt['value']} ({prompt['result']})")
    for entry in report["files"]:
        print(f"file {entry['change']} {entry['dos_path']}")
    for call in report["dll_calls"]:
        print(f"dll {call['library']} {call['function']} {call['result']}")


main()
