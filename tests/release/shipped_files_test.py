#!/usr/bin/env python3
"""The dist step (cmake/make-dist.py) on app folders:

- what it ships of an app folder is exactly what the launcher's fingerprint of the sources
  covers (tests/release/covered_files.cpp), in the same order, on a folder full of names
  that are left out and names that only look so: the two exclusion lists cannot drift apart;
- the same inputs give the same ZIP bytes, whenever the files were touched; SOURCE_DATE_EPOCH
  sets the entries' time;
- a folder it cannot ship stops it with a clear message, and what an earlier run wrote stays.

    shipped_files_test.py <make-dist.py> <covered_files program>
"""

import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

MAKE_DIST, COVERED_FILES = sys.argv[1], sys.argv[2]

# Left out by name at any depth, and names that only look like it.
TREE = [
    "pyproject.toml", "vellumorph_app/__init__.py", "vellumorph_app/__main__.py", "empty.py",
    "a.py", "a/b.py", "a.b/c.py", "ab.py",                                       # component order
    "vellumorph_app/__pycache__/__main__.cpython-313.pyc", "vellumorph_app/sub/__pycache__/plain.py",
    ".git/HEAD", ".git/objects/ab/cdef", ".venv/pyvenv.cfg", "dist/app-1.0.whl", "build/lib/app.py",
    "vellumorph_app/deep/build/gen.py", "vellumorph_app/deep/dist/out.txt", "vellumorph_app.egg-info/PKG-INFO",
    "deep/x/y.egg-info/SOURCES.txt",
    "uv.lock", "vellumorph_app/uv.lock", "m.pyc", "m.pyo", "vellumorph_app/n.pyc",
    # kept: files named like left-out folders, folders named like left-out files, other case,
    # other endings
    "files/dist", "files/build", "files/__pycache__", "files/.git", "files/.venv", "files/x.egg-info",
    "uv.lock.d/uv.lock.txt", "locks/uv.lock/inside.txt", "m.pyc.d/kept.py", "Dist/upper.py", "BUILD/upper.py",
    ".venv2/kept.txt", "egg-info/kept.txt", "x.egg-info.old/kept.txt", "m.PYC", "m.pyc.txt", "m.pyw", ".gitignore",
    "数据/说明.txt", "vellumorph_app/ü.py",
]


def write_tree(root, paths):
    for i, path in enumerate(paths):
        full = os.path.join(root, *path.split("/"))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(b"" if path == "empty.py" else f"# {i} {path}\n".encode())


def make_dist(app, out, config=None, env=None):
    exe = os.path.join(os.path.dirname(out), "launcher.exe")
    if not os.path.exists(exe):
        with open(exe, "wb") as f:
            f.write(b"MZ not really a program")
    command = [sys.executable, MAKE_DIST, "--exe", exe, "--app-dir", app, "--name", "Vellumorph-9.9.9", "--out-dir", out]
    if config:
        command += ["--config", config]
    return subprocess.run(command, capture_output=True, text=True, env=env)


class ShippedFiles(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.root = self.temp.name
        self.app = os.path.join(self.root, "app")
        write_tree(self.app, TREE)

    def tearDown(self):
        self.temp.cleanup()

    def zip_path(self, out):
        return os.path.join(out, "Vellumorph-9.9.9.zip")

    def test_ships_exactly_what_the_fingerprint_covers(self):
        out = os.path.join(self.root, "out")
        config = os.path.join(self.root, "my.toml")
        with open(config, "w") as f:
            f.write('net = "cn"\n')
        result = make_dist(self.app, out, config)
        self.assertEqual(result.returncode, 0, result.stderr)
        with zipfile.ZipFile(self.zip_path(out)) as archive:
            names = archive.namelist()
            self.assertEqual(archive.read("kestrune.config.toml"), b'net = "cn"\n')
        self.assertEqual(names[:2], ["vellumorph.exe", "kestrune.config.toml"])
        prefix = "apps/vellumorph/"
        self.assertTrue(all(n.startswith(prefix) for n in names[2:]), names)
        shipped = [n[len(prefix):].replace("/", "\\") for n in names[2:]]
        covered = subprocess.run([COVERED_FILES, self.app], capture_output=True, check=True).stdout.decode().splitlines()
        self.assertEqual(shipped, covered)
        self.assertIn("files\\dist", shipped)  # the tree does exercise both sides
        self.assertNotIn("m.pyc", shipped)

    def test_same_inputs_same_bytes_and_sums_that_check(self):
        first, second = os.path.join(self.root, "one"), os.path.join(self.root, "two")
        self.assertEqual(make_dist(self.app, first).returncode, 0)
        for folder, _, files in os.walk(self.app):
            for name in files:
                os.utime(os.path.join(folder, name), (1e9, 1e9))
        self.assertEqual(make_dist(self.app, second).returncode, 0)
        with open(self.zip_path(first), "rb") as a, open(self.zip_path(second), "rb") as b:
            self.assertEqual(a.read(), b.read())
        check = subprocess.run(["sha256sum", "--quiet", "-c", "SHA256SUMS"], cwd=first, capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        with open(os.path.join(first, "SHA256SUMS")) as sums:
            self.assertEqual([line.split()[1] for line in sums], ["Vellumorph-9.9.9.zip", "vellumorph.exe"])

        dated = os.path.join(self.root, "dated")
        self.assertEqual(make_dist(self.app, dated, env=dict(os.environ, SOURCE_DATE_EPOCH="1700000000")).returncode, 0)
        with zipfile.ZipFile(self.zip_path(dated)) as archive:
            self.assertEqual(archive.infolist()[0].date_time, (2023, 11, 14, 22, 13, 20))

    def test_refuses_what_cannot_ship_and_keeps_the_earlier_output(self):
        cases = [
            ("link to a folder", lambda app: os.symlink(os.path.join(app, "a"), os.path.join(app, "link")),
             "is a link to a folder"),
            ("names that differ in case", lambda app: write_tree(app, ["A.py"]), "differ only in case"),
            ("a name Windows forbids", lambda app: write_tree(app, ["what?.py"]), "cannot exist on Windows"),
            ("a device name", lambda app: write_tree(app, ["vellumorph_app/aux.py"]), "cannot exist on Windows"),
            ("no pyproject.toml", lambda app: os.remove(os.path.join(app, "pyproject.toml")), "holds no pyproject.toml"),
        ]
        for i, (what, spoil, message) in enumerate(cases):
            with self.subTest(what):
                app, out = os.path.join(self.root, f"app{i}"), os.path.join(self.root, f"out{i}")
                write_tree(app, TREE)
                self.assertEqual(make_dist(app, out).returncode, 0)
                with open(self.zip_path(out), "rb") as f:
                    earlier = f.read()
                spoil(app)
                result = make_dist(app, out)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
                self.assertEqual(sorted(os.listdir(out)), ["SHA256SUMS", "Vellumorph-9.9.9.zip", "vellumorph.exe"])
                with open(self.zip_path(out), "rb") as f:
                    self.assertEqual(f.read(), earlier)

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
