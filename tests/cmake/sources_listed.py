#!/usr/bin/env python3
"""Checks that the build's source lists and the source folders agree.

Every target lists its sources by name, so a new file nobody lists would be
left out of the build without a word. This check fails, naming the file and
the CMakeLists.txt that should list it, when
  - a .cpp (or a test's *_test.sh / *_tmux.sh) under the source folders is
    named in no CMakeLists.txt,
  - a CMakeLists.txt names a source that does not exist,
  - a CMakeLists.txt gathers files with file(GLOB ...).

Usage: sources_listed.py SOURCE_DIR
"""

import os
import re
import sys

SOURCE_FOLDERS = ["platform", "screenfile", "designer", "percola", "tools", "python",
                  "tests", "bench"]
# Test scripts that CTest runs one by one; helpers they source are not listed.
SCRIPT_SUFFIXES = ("_test.sh", "_tmux.sh")

NAMED = re.compile(r'[^\s()"]+\.(?:cpp|sh)(?=[\s)"]|$)')
VARIABLE = re.compile(r"\$\{(\w+)\}")
SET = re.compile(r"^\s*set\s*\(\s*(\w+)\s+([^\s()\"]+)\s*\)", re.IGNORECASE)
GLOB = re.compile(r"\bfile\s*\(\s*GLOB(?:_RECURSE)?\b", re.IGNORECASE)


def is_build_folder(path):
    return os.path.exists(os.path.join(path, "CMakeCache.txt"))


def walk(root, top):
    """Yields (folder, file names) under root/top, leaving out build folders."""
    for folder, dirs, files in os.walk(os.path.join(root, top)):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".")
                         and not is_build_folder(os.path.join(folder, d)))
        yield folder, files


def strip_comment(line):
    """The line without its # comment (a # inside quotes is kept)."""
    quoted = False
    for i, c in enumerate(line):
        if c == '"' and (i == 0 or line[i - 1] != "\\"):
            quoted = not quoted
        elif c == "#" and not quoted:
            return line[:i]
    return line


def list_files(root):
    """Every CMakeLists.txt of the project: the top-level one and those below."""
    found = [os.path.join(root, "CMakeLists.txt")]
    for top in sorted(os.listdir(root)):
        path = os.path.join(root, top)
        if top.startswith(".") or not os.path.isdir(path) or is_build_folder(path):
            continue
        for folder, files in walk(root, top):
            if "CMakeLists.txt" in files:
                found.append(os.path.join(folder, "CMakeLists.txt"))
    return found


def read_lists(root, lists_path, problems):
    """The sources one CMakeLists.txt names, as absolute paths with their lines."""
    here = os.path.dirname(lists_path)
    rel = os.path.relpath(lists_path, root)
    variables = {"CMAKE_CURRENT_SOURCE_DIR": here, "CMAKE_CURRENT_LIST_DIR": here,
                 "PROJECT_SOURCE_DIR": root, "CMAKE_SOURCE_DIR": root}
    named = []
    with open(lists_path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = strip_comment(raw)
            if GLOB.search(line):
                problems.append(f"{rel}:{number}: file(GLOB ...) gathers files; "
                                "list them by name instead")
            match = SET.match(line)
            if match and match.group(1) not in variables:
                value = VARIABLE.sub(lambda m: variables.get(m.group(1), m.group(0)),
                                     match.group(2))
                if "${" not in value:
                    variables[match.group(1)] = value
            for token in NAMED.findall(line):
                if "$<" in token or "*" in token:
                    continue  # a generator expression; a glob is reported above
                path = VARIABLE.sub(lambda m: variables.get(m.group(1), m.group(0)), token)
                if "${" in path:
                    problems.append(f"{rel}:{number}: cannot tell which file {token} "
                                    "is: name it from ${CMAKE_CURRENT_SOURCE_DIR} or "
                                    "${PROJECT_SOURCE_DIR}, or relative to the folder")
                    continue
                path = os.path.normpath(os.path.join(here, path))
                named.append((path, rel, number))
    return named


def sources(root):
    """Every source that some CMakeLists.txt must name."""
    found = []
    for top in SOURCE_FOLDERS:
        if not os.path.isdir(os.path.join(root, top)):
            continue
        for folder, files in walk(root, top):
            for name in sorted(files):
                if name.endswith(".cpp") or (top == "tests" and name.endswith(SCRIPT_SUFFIXES)):
                    found.append(os.path.normpath(os.path.join(folder, name)))
    return found


def owner(root, path):
    """The CMakeLists.txt nearest above path: the one that should list it."""
    folder = os.path.dirname(path)
    while True:
        if os.path.exists(os.path.join(folder, "CMakeLists.txt")):
            return os.path.relpath(os.path.join(folder, "CMakeLists.txt"), root)
        if os.path.normpath(folder) == os.path.normpath(root):
            return "CMakeLists.txt"
        folder = os.path.dirname(folder)


def check(root):
    root = os.path.abspath(root)
    problems = []
    named = set()
    for lists_path in list_files(root):
        for path, rel, number in read_lists(root, lists_path, problems):
            named.add(path)
            if not os.path.isfile(path):
                problems.append(f"{rel}:{number}: names {os.path.relpath(path, root)}, "
                                "which does not exist")
    for path in sources(root):
        if path not in named:
            problems.append(f"{os.path.relpath(path, root)} is named in no "
                            f"CMakeLists.txt: list it in {owner(root, path)}")
    return problems


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    if not os.path.isfile(os.path.join(argv[1], "CMakeLists.txt")):
        print(f"{argv[1]}: no CMakeLists.txt there", file=sys.stderr)
        return 2
    problems = check(argv[1])
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} problem(s) with the source lists")
        return 1
    print("every source is listed and every listed source exists")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
