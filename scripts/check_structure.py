#!/usr/bin/env python3
"""Keeps the C++ tree's house plan: the folders under src/ import one another
one way only, and only the commands (src/app/) end the process.

A room is a folder right under src/ (src/app/completions/ belongs to app).
An arrow A -> B is an `#include "..."` in a file of A naming a file of B,
read as the build reads it: beside the including file first, then from src/.
Test files (*_test.cpp, *_test.h) are left out: they are not part of the
program; one may stand up a real server of a room above to talk to, or fork
a child that ends at once.

Usage: check_structure.py [SRC]   (SRC defaults to the src/ beside scripts/)
Prints each fault and exits 1 when there is one.
"""

import os
import re
import sys

COMMAND_ROOM = "app"

# Ending the process anywhere below the commands is a fault, except where
# nothing else can end it. Each of these names why.
MAY_END_THE_PROCESS = {
    # The cleanups' own exit and the signal thread that runs them, then ends
    # the process as the signal would have.
    "platform/cleanup.cpp": "the cleanups end the process after running",
    # Between fork and exec the child may call nothing but async-signal-safe
    # functions: a failed exec can only _exit.
    "headless/browser.cpp": "the child side of a fork, before exec",
    # The kept renderer is a process of its own (the program started with
    # its command); its stop request and its idle watch run on threads of
    # their own, with no command above them to return to.
    "headless/kept_renderer.cpp": "the kept renderer's own process ends from its threads",
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# exit(, std::exit(, ::exit(, _exit(, _Exit(, quick_exit(, clean_up_and_exit(;
# not a member called exit (CLI11's app->exit(e) only formats a message).
EXIT_CALL = re.compile(r'(?<![\w.>])(?:std::|::)?(?:_?exit|_Exit|quick_exit|clean_up_and_exit)\s*\(')
DECLARATION = re.compile(r'\b(?:void|noreturn\]\])\s+clean_up_and_exit\s*\(')


def is_test(path):
    return re.search(r'_test\.(cpp|h)$', path) is not None


def room_of(rel):
    parts = rel.split("/")
    return parts[0] if len(parts) > 1 else "."


def sources(src):
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if name.endswith((".cpp", ".h")):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, src).replace(os.sep, "/"), path


def resolve(src, rel, target):
    beside = os.path.normpath(os.path.join(os.path.dirname(rel), target)).replace(os.sep, "/")
    if os.path.isfile(os.path.join(src, beside)):
        return beside
    if os.path.isfile(os.path.join(src, target)):
        return os.path.normpath(target).replace(os.sep, "/")
    return None  # a system or library header


def code_of(line):
    """The line without its // comment and its string literals."""
    line = re.sub(r'"(?:\\.|[^"\\])*"', '""', line)
    return line.split("//", 1)[0]


def read_tree(src):
    """Arrows between rooms (with the includes that make each) and the exit calls outside the commands."""
    arrows = {}
    exits = []
    for rel, path in sources(src):
        room = room_of(rel)
        if is_test(rel):
            continue
        with open(path, encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                include = INCLUDE.match(line)
                if include:
                    target = resolve(src, rel, include.group(1))
                    if target and room_of(target) != room:
                        arrows.setdefault((room, room_of(target)), []).append(f"{rel}:{number} includes {target}")
                    continue
                code = code_of(line)
                if (room != COMMAND_ROOM and rel not in MAY_END_THE_PROCESS and EXIT_CALL.search(code)
                        and not DECLARATION.search(code)):
                    exits.append(f"{rel}:{number}: {line.strip()}")
    return arrows, exits


def cycles(arrows):
    """Each loop of rooms once, as the list of rooms it passes."""
    graph = {}
    for a, b in arrows:
        graph.setdefault(a, set()).add(b)
    found, seen = [], set()

    def walk(start, room, path):
        for nxt in sorted(graph.get(room, ())):
            if nxt == start:
                loop = path[:]
                key = frozenset(zip(loop, loop[1:] + loop[:1]))
                if key not in seen:
                    seen.add(key)
                    found.append(loop)
            elif nxt not in path and nxt > start:  # each loop from its smallest room
                walk(start, nxt, path + [nxt])

    for start in sorted(graph):
        walk(start, start, [start])
    return found


def check(src):
    arrows, exits = read_tree(src)
    faults = []
    for loop in cycles(arrows):
        faults.append("folder cycle: " + " -> ".join(loop + loop[:1]))
        for a, b in zip(loop, loop[1:] + loop[:1]):
            faults += [f"    {why}" for why in arrows[(a, b)][:5]]
    for where in exits:
        faults.append(f"ends the process below the commands ({COMMAND_ROOM}/): {where}")
    return faults


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    faults = check(src)
    for fault in faults:
        print(fault)
    if faults:
        print(f"the structure of {os.path.normpath(src)} breaks its plan: see above")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
