#!/usr/bin/python3
"""Checks every include of a source tree against its table of include rules.

Usage: include-rules.py RULES SOURCE_ROOT

RULES has one line per folder of SOURCE_ROOT, lowest layer first: the folder, a colon, and the
folders its files may include from besides itself. A folder's line covers its subfolders unless
one has a line of its own. A folder may only name folders of earlier lines, so the table itself
keeps the layers in order. Includes in quotes are paths from SOURCE_ROOT; any that leaves its
file's folder and is not allowed, or names no folder of the table, is reported, and the check
fails. So is an entry of the table that no include uses: the table allows only what the sources
need.
"""

import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCES = {".hpp", ".cpp", ".h", ".c"}


def read_rules(path):
    """The table as folder -> allowed folders, where each entry stands (folder, allowed) -> line
    number, and the problems of its order."""
    rules = {}
    lines = {}
    problems = []
    for number, line in enumerate(path.read_text().splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        folder, _, allowed = line.partition(":")
        folder = folder.strip()
        for below in allowed.split():
            if below not in rules:
                problems.append(f"{path}:{number}: {folder} may include {below}, "
                                "which has no earlier line")
        rules[folder] = set(allowed.split())
        for below in allowed.split():
            lines[(folder, below)] = number
    return rules, lines, problems


def folder_of(path, rules):
    """The table's folder holding `path` (a path from the source root): the longest match."""
    parts = pathlib.PurePosixPath(path).parts[:-1]
    for end in range(len(parts), 0, -1):
        candidate = "/".join(parts[:end])
        if candidate in rules:
            return candidate
    return None


def main():
    rules_path, root = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    rules, lines, problems = read_rules(rules_path)
    used = set()
    for source in sorted(root.rglob("*")):
        if source.suffix not in SOURCES or not source.is_file():
            continue
        name = source.relative_to(root).as_posix()
        own = folder_of(name, rules)
        for number, line in enumerate(source.read_text().splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = folder_of(match.group(1), rules)
            where = f"{root.name}/{name}:{number}"
            if own is None:
                problems.append(f"{where}: the folder has no line in {rules_path.name}")
            elif target is None:
                problems.append(f'{where}: "{match.group(1)}" lies in no folder of the table')
            elif target != own and target not in rules[own]:
                problems.append(f'{where}: {own} may not include "{match.group(1)}" ({target})')
            elif target != own:
                used.add((own, target))
    unused = [f"{rules_path}:{number}: {folder} may include {below}, which no file of it includes"
              for (folder, below), number in sorted(lines.items(), key=lambda entry: entry[1])
              if (folder, below) not in used]
    for problem in problems + unused:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) outside {rules_path.name}")
    if unused:
        print(f"{len(unused)} entr{'y' if len(unused) == 1 else 'ies'} of {rules_path.name} "
              "that no include uses")
    if problems or unused:
        return 1
    print(f"every include of {root.name}/ keeps to {rules_path.name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
