#!/usr/bin/env python3
"""Runs the include-direction check on small made-up trees."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                      "check_include_directions.py")


def make_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def run(files):
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, files)
        p = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return p.returncode, p.stdout


LAYERS = "low:\nhigh: low\nhigh/top: high\n"


class IncludeDirections(unittest.TestCase):
    def test_downward_and_own_includes_pass(self):
        rc, out = run({
            "docs/layers.txt": LAYERS,
            "low/a.h": "#include <vector>\n",
            "high/b.cpp": '#include "high/b.h"\n#include "low/a.h"\n',
            "high/top/c.cpp": '#include "low/a.h"\n#include "high/b.h"\n',
            "high/tests/t.cpp": '#include "high/top/c.h"\n',  # tests are not checked
        })
        self.assertEqual(rc, 0, out)
        self.assertIn("4 includes follow", out)

    def test_upward_include_names_file_line_and_header(self):
        rc, out = run({
            "docs/layers.txt": LAYERS,
            "low/a.cpp": '// a\n#include "high/top/c.h"\n',
        })
        self.assertEqual(rc, 1)
        self.assertIn("low/a.cpp:2: includes high/top/c.h: low may not depend on high/top", out)

    def test_upward_link_dependency_fails(self):
        rc, out = run({
            "docs/layers.txt": LAYERS,
            "low/CMakeLists.txt": "orv_library(low_lib DEPS fmt::fmt\n  high_lib)\n",
            "high/CMakeLists.txt": "orv_library(high_lib RECURSE DEPS low_lib ICU::uc)\n",
        })
        self.assertEqual(rc, 1)
        self.assertIn("low/CMakeLists.txt:1: low_lib links high_lib: low may not depend on high",
                      out)
        self.assertNotIn("high_lib links", out)

    def test_relative_include_fails(self):
        rc, out = run({
            "docs/layers.txt": LAYERS,
            "high/b.cpp": '#include "../low/a.h"\n',
        })
        self.assertEqual(rc, 1)
        self.assertIn("high/b.cpp:1: includes ../low/a.h: headers are included by their path", out)

    def test_sibling_sub_folder_is_not_the_parent(self):
        # high/top builds on high, but high does not build on high/top.
        rc, out = run({
            "docs/layers.txt": LAYERS,
            "high/b.cpp": '#include "high/top/c.h"\n',
        })
        self.assertEqual(rc, 1)
        self.assertIn("high may not depend on high/top", out)

    def test_unlisted_folder_and_cycle_fail(self):
        rc, out = run({
            "docs/layers.txt": "a: b\nb: a\n",
            "a/x.cpp": "",
            "c/CMakeLists.txt": "",
            "c/y.cpp": "",
            "d/e/CMakeLists.txt": "",  # a library one level down
            "d/e/z.h": "",
            "notes/readme.h": "",  # no CMakeLists.txt: not code
        })
        self.assertEqual(rc, 1)
        self.assertIn("run in a circle", out)
        self.assertIn("c/y.cpp: its folder is not listed", out)
        self.assertIn("d/e/z.h: its folder is not listed", out)
        self.assertNotIn("notes/", out)

    def test_missing_dependency_name_fails(self):
        rc, out = run({"docs/layers.txt": "a: nowhere\n", "a/x.cpp": ""})
        self.assertEqual(rc, 1)
        self.assertIn("a builds on nowhere, which is not listed", out)


if __name__ == "__main__":
    unittest.main()
