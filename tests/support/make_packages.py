#!/usr/bin/env python3
"""What the mirror world serves besides uv: packages for its indexes and an interpreter build.

    make_packages.py STATE_DIR

writes
    STATE_DIR/wheels/    wheels built here, served by both package indexes:
                         vellum-colors   pure (py3-none-any)
                         vellum-imaging  for CPython 3.13 on win_amd64, needing vellum-colors,
                                         vellum-winsupport on Windows only, vellum-linuxsupport
                                         on Linux only and vellum-modern from Python 3.12 on;
                                         and the same release for Linux beside it
                         vellum-winsupport, vellum-linuxsupport, vellum-modern  pure
                         vellum-build    a build backend (pure)
                         vellum-linuxonly  a Linux wheel and nothing else
                         vellum-palette  pure, in 1.0.0 and a newer 2.0.0 (what a lock pins
                                         while the index offers more)
                         vellum-imaging also for CPython 3.12, for the builds that run
                         their app on it
    STATE_DIR/files/<release tag>/<file>
                         the interpreter builds that the stand-in uv installs (3.13 and
                         3.12), each holding exactly "stand-in <file>" and a line feed, which
                         is what the stand-in checks a shipped build against, and beside
                         them SHA256SUMS, the digest list that such a release publishes

Every byte follows from this script alone, so a packed offline folder is reproducible.
"""

import base64
import hashlib
import os
import shutil
import sys
import zipfile

FIXED_TIME = (2024, 1, 1, 0, 0, 0)
BUILD_TAG = "20251120"
BUILD_FILE = "cpython-3.13.14+20251120-x86_64-pc-windows-msvc-install_only_stripped.tar.gz"
OTHER_BUILD_FILES = ["cpython-3.12.12+20251120-x86_64-pc-windows-msvc-install_only_stripped.tar.gz"]

# Requirements that only the target's markers decide: a pack made on Linux with an older
# Python must take the first and the last, and not the second.
IMAGING_PLATFORM_NEEDS = ['vellum-winsupport; sys_platform == "win32"', 'vellum-linuxsupport; sys_platform == "linux"',
                          'vellum-modern; python_version >= "3.12"']

# (distribution, version, tag, requirements)
WHEELS = [
    ("vellum-colors", "1.0.0", "py3-none-any", []),
    ("vellum-imaging", "2.1.0", "cp313-cp313-win_amd64", ["vellum-colors>=1.0"] + IMAGING_PLATFORM_NEEDS),
    ("vellum-imaging", "2.1.0", "cp313-cp313-manylinux_2_17_x86_64", ["vellum-colors>=1.0"] + IMAGING_PLATFORM_NEEDS),
    ("vellum-imaging", "2.1.0", "cp312-cp312-win_amd64", ["vellum-colors>=1.0"] + IMAGING_PLATFORM_NEEDS),
    ("vellum-winsupport", "1.0.0", "py3-none-any", []),
    ("vellum-linuxsupport", "1.0.0", "py3-none-any", []),
    ("vellum-modern", "1.0.0", "py3-none-any", []),
    ("vellum-build", "1.0.0", "py3-none-any", []),
    ("vellum-linuxonly", "1.0.0", "cp313-cp313-manylinux_2_17_x86_64", []),
    ("vellum-palette", "1.0.0", "py3-none-any", []),
    ("vellum-palette", "2.0.0", "py3-none-any", []),
]


def record_hash(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()


def wheel(folder, name, version, tag, requires):
    module = name.replace("-", "_")
    dist_info = f"{module}-{version}.dist-info"
    metadata = f"Metadata-Version: 2.1\nName: {name}\nVersion: {version}\nRequires-Python: >=3.8\n"
    metadata += "".join(f"Requires-Dist: {r}\n" for r in requires)
    files = [
        (f"{module}/__init__.py", f'"""{name} {version}: a package of the test world."""\n'.encode()),
        (f"{dist_info}/METADATA", metadata.encode()),
        (f"{dist_info}/WHEEL",
         f"Wheel-Version: 1.0\nGenerator: vellumorph-tests\nRoot-Is-Purelib: {'true' if tag.endswith('any') else 'false'}\n"
         f"Tag: {tag}\n".encode()),
    ]
    record = "".join(f"{path},{record_hash(data)},{len(data)}\n" for path, data in files) + f"{dist_info}/RECORD,,\n"
    files.append((f"{dist_info}/RECORD", record.encode()))
    with zipfile.ZipFile(os.path.join(folder, f"{module}-{version}-{tag}.whl"), "w", zipfile.ZIP_DEFLATED) as zf:
        for path, data in files:
            info = zipfile.ZipInfo(path, FIXED_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            zf.writestr(info, data)


def main(state_dir):
    wheels = os.path.join(state_dir, "wheels")
    shutil.rmtree(wheels, ignore_errors=True)
    os.makedirs(wheels)
    for name, version, tag, requires in WHEELS:
        wheel(wheels, name, version, tag, requires)
    builds = os.path.join(state_dir, "files", BUILD_TAG)
    os.makedirs(builds, exist_ok=True)
    sums = []
    for name in [BUILD_FILE] + OTHER_BUILD_FILES:
        build = f"stand-in {name}\n".encode()
        with open(os.path.join(builds, name), "wb") as f:
            f.write(build)
        sums.append(f"{hashlib.sha256(build).hexdigest()}  {name}\n")
    with open(os.path.join(builds, "SHA256SUMS"), "w", newline="\n") as f:
        f.writelines(sums)
    open(os.path.join(state_dir, "packages.stamp"), "w").close()


if __name__ == "__main__":
    main(sys.argv[1])
