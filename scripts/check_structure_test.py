#!/usr/bin/env python3
"""The structure check catches folder cycles and exits below the commands in
tiny trees, and passes a tree that keeps the plan."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_structure  # noqa: E402


def tree(files):
    """A src/ folder holding `files` ({path: text}); removed with the test."""
    folder = tempfile.TemporaryDirectory()
    for rel, text in files.items():
        path = os.path.join(folder.name, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
    return folder


# One tree that keeps the plan; each case below changes a file or two of it.
KEPT = {
    "app/main.cpp": '#include "app/cli.h"\n#include "client/ask.h"\nint main() { std::exit(0); }\n',
    "app/cli.h": '#include "parts/request.h"\n',
    "client/ask.h": '#include "platform/http.h"\n',
    "client/ask.cpp": '#include "client/ask.h"\n#include <cstdlib>\n// std::exit( in a comment is no call\n'
                      'const char* s = "exit(1)";\n',
    "parts/request.h": "",
    "platform/http.h": "",
    "platform/cleanup.cpp": "void clean_up_and_exit(int status) { std::_Exit(status); }\n",
    "platform/cleanup.h": "[[noreturn]] void clean_up_and_exit(int status);\n",
    # A test may include a room above and fork a child that ends at once.
    "platform/http_test.cpp": '#include "client/ask.h"\nvoid f() { ::_exit(0); }\n',
}

CASES = [
    # (what changes, files added or replaced, a line every fault report must hold)
    ("a room that includes the commands",
     {"client/ask.cpp": '#include "app/cli.h"\n'}, "folder cycle: app -> client -> app"),
    ("a loop through three rooms",
     {"platform/http.h": '#include "parts/request.h"\n', "parts/request.h": '#include "client/ask.h"\n'},
     "folder cycle: client -> platform -> parts -> client"),
    ("an include written beside its file",
     {"parts/request.h": '#include "../client/ask.h"\n', "client/ask.h": '#include "parts/request.h"\n'},
     "folder cycle: client -> parts -> client"),
    ("std::exit in a helper", {"client/ask.cpp": "void f() { std::exit(2); }\n"},
     "ends the process below the commands (app/): client/ask.cpp:1"),
    ("_exit in a helper", {"parts/request.h": "inline void f() { ::_exit(2); }\n"}, "parts/request.h:1"),
    ("the cleanups' exit called from a helper", {"client/ask.cpp": "void f() { clean_up_and_exit(0); }\n"},
     "client/ask.cpp:1"),
]


class StructureCheck(unittest.TestCase):
    def test_a_tree_that_keeps_the_plan_passes(self):
        with tree(KEPT) as src:
            self.assertEqual(check_structure.check(src), [])

    def test_each_break_of_the_plan_is_named(self):
        for what, changed, expected in CASES:
            with self.subTest(what), tree({**KEPT, **changed}) as src:
                faults = check_structure.check(src)
                self.assertTrue(any(expected in fault for fault in faults), f"{what}: {faults}")


if __name__ == "__main__":
    unittest.main()
