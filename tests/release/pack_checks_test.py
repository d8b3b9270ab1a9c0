#!/usr/bin/env python3
"""The dist step (cmake/make-dist.py) on what the offline pack must refuse or hold, without
the mirror world:

- a project whose dependencies pip cannot know (dynamic ones, or ones that [tool.uv.sources]
  sends elsewhere) stops the offline pack with that reason before anything is fetched, and
  what an earlier run wrote stays;
- an entry over 2 GiB (a sparse file) is packed as Zip64 and reads back whole.

    pack_checks_test.py <make-dist.py> <work folder>
"""

import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

MAKE_DIST, WORK = sys.argv[1], sys.argv[2]


def load_make_dist():
    spec = importlib.util.spec_from_file_location("make_dist", MAKE_DIST)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def extra_field_ids(extra):
    ids, at = [], 0
    while at + 4 <= len(extra):
        ids.append(int.from_bytes(extra[at:at + 2], "little"))
        at += 4 + int.from_bytes(extra[at + 2:at + 4], "little")
    return ids


class PackChecks(unittest.TestCase):
    def setUp(self):
        os.makedirs(WORK, exist_ok=True)
        self.dir = tempfile.mkdtemp(dir=WORK)
        self.app = os.path.join(self.dir, "app")
        os.makedirs(os.path.join(self.app, "vellumorph_app"))
        open(os.path.join(self.app, "vellumorph_app", "__init__.py"), "w").close()
        self.exe = os.path.join(self.dir, "vellumorph.exe")
        with open(self.exe, "wb") as f:
            f.write(b"MZ launcher")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def pack(self, out):
        # Every source of the offline folder is unreachable: a refusal must come first.
        unreachable = "https://localhost:9/none"
        return subprocess.run(
            [sys.executable, MAKE_DIST, "--exe", self.exe, "--app-dir", self.app, "--name", "Vellumorph-1.0", "--out-dir", out,
             "--offline", "--uv-version", "0.11.28", "--uv-sha256", "0" * 64, "--uv-base", unreachable,
             "--python-mirror", unreachable, "--python-upstream", unreachable, "--index", unreachable,
             "--wine", "/bin/false"],
            capture_output=True, text=True)

    def test_dependencies_pip_cannot_know_stop_the_pack_with_the_reason(self):
        cases = {
            "dynamic": ('[project]\nname = "app"\nversion = "1"\ndynamic = ["dependencies"]\n', "dynamic"),
            "no project table": ('[build-system]\nrequires = ["setuptools"]\n', "dynamic"),
            "uv sources": ('[project]\nname = "app"\nversion = "1"\ndependencies = ["vellum-colors"]\n\n'
                           '[tool.uv.sources]\nvellum-colors = { git = "https://example.invalid/colors" }\n',
                           "[tool.uv.sources] says where vellum-colors come from"),
        }
        for name, (pyproject, reason) in cases.items():
            with self.subTest(name):
                with open(os.path.join(self.app, "pyproject.toml"), "w") as f:
                    f.write(pyproject)
                out = os.path.join(self.dir, "dist-" + name.replace(" ", "-"))
                os.makedirs(out)
                with open(os.path.join(out, "earlier.txt"), "w") as f:
                    f.write("an earlier pack\n")
                run = self.pack(out)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertIn(reason, run.stderr)
                self.assertIn("pylock.toml", run.stderr)
                self.assertEqual(sorted(os.listdir(out)), ["earlier.txt"])

    def test_an_entry_over_2_gib_is_packed_as_zip64(self):
        make_dist = load_make_dist()
        big = os.path.join(self.dir, "cuda-1.0-py3-none-win_amd64.whl")
        size = (2 << 30) + 4097
        with open(big, "wb") as f:
            f.truncate(size)
            f.seek(size - 5)
            f.write(b"tail\n")
        archive = os.path.join(self.dir, "big.zip")
        with zipfile.ZipFile(archive, "w") as zf:
            make_dist.add(zf, "kestrune-offline/wheels/small.txt", self.exe, (1980, 1, 1, 0, 0, 0), zipfile.ZIP_STORED)
            make_dist.add(zf, "kestrune-offline/wheels/cuda-1.0-py3-none-win_amd64.whl", big, (1980, 1, 1, 0, 0, 0),
                          zipfile.ZIP_STORED)
        with zipfile.ZipFile(archive) as zf:
            entries = {info.filename: info for info in zf.infolist()}
            entry = entries["kestrune-offline/wheels/cuda-1.0-py3-none-win_amd64.whl"]
            self.assertEqual(entry.file_size, size)
            self.assertEqual(entries["kestrune-offline/wheels/small.txt"].file_size, os.path.getsize(self.exe))
            self.assertIn(1, extra_field_ids(entry.extra), "no Zip64 extra field")
            # The whole entry reads back with its CRC checked.
            self.assertIsNone(zf.testzip())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
