#!/usr/bin/env python3
"""The source-list check on small made-up trees: each case writes a few
files and expects exactly the given problems (none for a tree that agrees)."""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sources_listed  # noqa: E402

TOP = "add_subdirectory(platform)\nadd_subdirectory(percola percola.dir)\n"

CASES = [
    ("every source listed, relative and from the folder variables", {
        "CMakeLists.txt": TOP,
        "platform/CMakeLists.txt": "add_library(p STATIC\n  a.cpp\n  ${CMAKE_CURRENT_SOURCE_DIR}/b.cpp)\n",
        "platform/a.cpp": "", "platform/b.cpp": "", "platform/a.h": "",
        "percola/CMakeLists.txt":
            "set(DIR ${PROJECT_SOURCE_DIR}/percola/solver)\n"
            "add_library(s STATIC ${DIR}/solver.cpp sweep/run.cpp)\n",
        "percola/solver/solver.cpp": "", "percola/sweep/run.cpp": "",
        "tests/CMakeLists.txt": "add_test(NAME x COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/x_test.sh)\n",
        "tests/x_test.sh": "", "tests/common.sh": "",
    }, []),
    ("a new file in a folder below a library's", {
        "CMakeLists.txt": TOP,
        "platform/CMakeLists.txt": "add_library(p STATIC a.cpp)\n",
        "platform/a.cpp": "",
        "percola/CMakeLists.txt": "add_library(s STATIC solver/solver.cpp)\n",
        "percola/solver/solver.cpp": "", "percola/fit/cost.cpp": "",
    }, ["percola/fit/cost.cpp is named in no CMakeLists.txt: list it in percola/CMakeLists.txt"]),
    ("a new test in a folder with its own list", {
        "CMakeLists.txt": TOP,
        "platform/CMakeLists.txt": "add_library(p STATIC a.cpp)\n", "platform/a.cpp": "",
        "percola/CMakeLists.txt": "",
        "tests/fuzz/CMakeLists.txt": "add_executable(f keys_fuzz.cpp)\n",
        "tests/fuzz/keys_fuzz.cpp": "", "tests/fuzz/menu_fuzz.cpp": "",
        "tests/e2e/new_tmux.sh": "",
    }, ["tests/e2e/new_tmux.sh is named in no CMakeLists.txt: list it in CMakeLists.txt",
        "tests/fuzz/menu_fuzz.cpp is named in no CMakeLists.txt: list it in tests/fuzz/CMakeLists.txt"]),
    ("a listed file that is gone, a glob, a name only in a comment", {
        "CMakeLists.txt": TOP,
        "platform/CMakeLists.txt":
            "# old.cpp went away\nadd_library(p STATIC a.cpp\n  gone.cpp)\n"
            "file(GLOB MORE CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)\n",
        "platform/a.cpp": "", "platform/old.cpp": "",
        "percola/CMakeLists.txt": "",
    }, ["platform/CMakeLists.txt:3: names platform/gone.cpp, which does not exist",
        "platform/CMakeLists.txt:4: file(GLOB ...) gathers files; list them by name instead",
        "platform/old.cpp is named in no CMakeLists.txt: list it in platform/CMakeLists.txt"]),
    ("a name the check cannot resolve", {
        "CMakeLists.txt": TOP,
        "platform/CMakeLists.txt": "add_library(p STATIC ${SOMEWHERE}/a.cpp)\n",
        "platform/a.cpp": "", "percola/CMakeLists.txt": "",
    }, ["platform/CMakeLists.txt:1: cannot tell which file ${SOMEWHERE}/a.cpp is: name it "
        "from ${CMAKE_CURRENT_SOURCE_DIR} or ${PROJECT_SOURCE_DIR}, or relative to the folder",
        "platform/a.cpp is named in no CMakeLists.txt: list it in platform/CMakeLists.txt"]),
    ("build folders are left out, also one inside a source folder", {
        "CMakeLists.txt": TOP,
        "platform/CMakeLists.txt": "add_library(p STATIC a.cpp)\n", "platform/a.cpp": "",
        "percola/CMakeLists.txt": "",
        "build/CMakeCache.txt": "", "build/CMakeLists.txt": "add_library(q gone.cpp)\n",
        "percola/b/CMakeCache.txt": "", "percola/b/CMakeFiles/x/CompilerId.cpp": "",
    }, []),
]


def run_case(files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        return sources_listed.check(root)


def main():
    failures = 0
    for title, files, expected in CASES:
        got = run_case(files)
        if sorted(got) != sorted(expected):
            failures += 1
            print(f"FAIL: {title}\n  expected: {expected}\n  got:      {got}")
        else:
            print(f"ok: {title}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
