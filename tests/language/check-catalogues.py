#!/usr/bin/env python3
"""The Qt catalogues against the source: every text of the indicator and the installer is in each
catalogue and no catalogue keeps a text the source lost (lupdate on a copy), every text is
translated (lrelease, whose unfinished count must be nought), and each translation carries the
placeholders (%1, %2, …) of its source text.

usage: check-catalogues.py LUPDATE LRELEASE SOURCE_ROOT FOLDER… -- CATALOGUE.ts…
"""
import collections
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path


def messages(path):
    """(context, source) -> (translation, unfinished) of a catalogue."""
    found = {}
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            unfinished = translation is None or translation.get("type") in ("unfinished", "vanished",
                                                                           "obsolete")
            found[(name, message.findtext("source"))] = (
                "" if translation is None else (translation.text or ""), unfinished)
    return found


def placeholders(text):
    return collections.Counter(re.findall(r"%L?\d", text))


def check(catalogue, lupdate, lrelease, root, folders, scratch):
    problems = []
    copy = scratch / catalogue.name
    shutil.copyfile(catalogue, copy)
    run = subprocess.run([lupdate, "-silent", "-I", str(root / "src"), "-locations", "none",
                          *map(str, folders), "-ts", str(copy)],
                         capture_output=True, text=True)
    if run.returncode != 0:
        return [f"lupdate failed: {run.stderr.strip()}"]
    before, after = messages(catalogue), messages(copy)
    for key in sorted(after.keys() - before.keys()):
        problems.append(f"not in the catalogue: {key[0]}: {key[1]!r}")
    for key, (_, unfinished) in sorted(after.items()):
        if key in before and unfinished and not before[key][1]:
            problems.append(f"gone from the source: {key[0]}: {key[1]!r}")
    for key in sorted(before.keys() - after.keys()):
        problems.append(f"gone from the source: {key[0]}: {key[1]!r}")

    run = subprocess.run([lrelease, str(catalogue), "-qm", str(scratch / "check.qm")],
                         capture_output=True, text=True)
    counts = re.search(r"\((\d+) finished and (\d+) unfinished\)", run.stdout)
    if run.returncode != 0 or not counts:
        problems.append(f"lrelease failed: {run.stdout.strip()} {run.stderr.strip()}")
    elif int(counts.group(2)) != 0:
        problems.append(f"lrelease: {counts.group(2)} unfinished translation(s)")

    for (context, source), (translation, unfinished) in sorted(before.items()):
        if unfinished or not translation.strip():
            problems.append(f"untranslated: {context}: {source!r}")
        elif placeholders(source) != placeholders(translation):
            problems.append(f"placeholders differ: {context}: {source!r} -> {translation!r}")
    return problems


def main(argv):
    if "--" not in argv or argv.index("--") < 4:
        sys.exit(__doc__)
    split = argv.index("--")
    lupdate, lrelease, root = argv[1], argv[2], Path(argv[3])
    folders = [Path(folder) for folder in argv[4:split]]
    catalogues = [Path(path) for path in argv[split + 1:]]
    failed = False
    with tempfile.TemporaryDirectory() as scratch:
        for catalogue in catalogues:
            for problem in check(catalogue, lupdate, lrelease, root, folders, Path(scratch)):
                print(f"{catalogue.name}: {problem}")
                failed = True
    if not failed:
        print(f"{len(catalogues)} catalogue(s) complete")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
