#!/usr/bin/env python3
"""Archives for the uv download tests.

    make_zips.py release OUT UV_EXE COMPANION_EXE
        the stand-in uv release: uv.exe, uvx.exe and uvw.exe at the top level, fixed
        timestamps so its digest changes only with its programs.
    make_zips.py tools OUT_DIR PAYLOAD
        archives made by other tools (Info-ZIP zip, 7-Zip, bsdtar, Python's zipfile with
        Zip64 forced) holding PAYLOAD as uv.exe, and faulty ones; OUT_DIR/payload.bin keeps
        the bytes every good archive must give back.
"""

import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

FIXED_TIME = (2024, 1, 1, 0, 0, 0)
FOLDER = "uv-x86_64-pc-windows-msvc"


def add(zf, name, data, method=zipfile.ZIP_DEFLATED):
    info = zipfile.ZipInfo(name, FIXED_TIME)
    info.compress_type = method
    info.external_attr = 0o644 << 16
    zf.writestr(info, data)


def filler(size):
    """Incompressible, reproducible bytes."""
    out = bytearray()
    counter = 0
    while len(out) < size:
        out += hashlib.sha256(counter.to_bytes(8, "little")).digest()
        counter += 1
    return bytes(out[:size])


def release(out, uv_exe, companion):
    with open(uv_exe, "rb") as f:
        uv = f.read()
    with open(companion, "rb") as f:
        other = f.read()
    # Data appended to a program does not stop it from running; it makes the archive large
    # enough (over 5 MiB) for a progress line, as the real release's is.
    other += filler(6 * 1024 * 1024)
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w") as zf:
        add(zf, "uv.exe", uv)
        add(zf, "uvx.exe", other)
        add(zf, "uvw.exe", other)
    os.replace(tmp, out)


def run(*args, cwd):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def zip64_forced(out, payload):
    # force_zip64 gives every entry Zip64 sizes; a file-count limit of 0 also makes the
    # writer emit the Zip64 end record and its locator.
    saved = zipfile.ZIP_FILECOUNT_LIMIT
    zipfile.ZIP_FILECOUNT_LIMIT = 0
    try:
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, allowZip64=True) as zf:
            for name, data in ((FOLDER + "/uvx.exe", b"uvx"), (FOLDER + "/uv.exe", payload)):
                info = zipfile.ZipInfo(name, FIXED_TIME)
                info.compress_type = zipfile.ZIP_DEFLATED
                with zf.open(info, "w", force_zip64=True) as entry:
                    entry.write(data)
    finally:
        zipfile.ZIP_FILECOUNT_LIMIT = saved


def patch_crc(path, name):
    """Changes the stored CRC-32 of one entry in its local header and directory entry."""
    with zipfile.ZipFile(path) as zf:
        info = zf.getinfo(name)
        at = zf.start_dir
        count = len(zf.infolist())
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        wrong = struct.pack("<I", (info.CRC ^ 0xDEADBEEF) & 0xFFFFFFFF)
        data[info.header_offset + 14 : info.header_offset + 18] = wrong
        for _ in range(count):
            name_len, extra_len, comment_len = struct.unpack_from("<HHH", data, at + 28)
            if bytes(data[at + 46 : at + 46 + name_len]) == name.encode():
                data[at + 16 : at + 20] = wrong
            at += 46 + name_len + extra_len + comment_len
        f.seek(0)
        f.write(data)


def spoil_deflate(path, name):
    """Overwrites the start of an entry's deflate data with an invalid block type."""
    with zipfile.ZipFile(path) as zf:
        info = zf.getinfo(name)
    with open(path, "r+b") as f:
        f.seek(info.header_offset + 26)
        name_len, extra_len = struct.unpack("<HH", f.read(4))
        f.seek(info.header_offset + 30 + name_len + extra_len)
        f.write(b"\xff\xff\xff\xff")


TOOL_ARCHIVES = ["infozip.zip", "infozip-stored.zip", "7zip.zip", "bsdtar.zip", "python-zip64.zip", "backslash.zip",
                 "first-match.zip", "empty-uv.zip", "encrypted.zip", "bzip2.zip", "encrypted-first.zip", "crc.zip",
                 "corrupt-deflate.zip", "truncated.zip", "no-uv.zip"]


def tools(out_dir, payload_path):
    os.makedirs(out_dir, exist_ok=True)
    with open(payload_path, "rb") as f:
        payload = f.read()
    with open(os.path.join(out_dir, "payload.bin"), "wb") as f:
        f.write(payload)
    work = tempfile.mkdtemp()
    try:
        tree = os.path.join(work, FOLDER)
        os.makedirs(tree)
        for name, data in (("uv.exe", payload), ("uvx.exe", b"uvx" * 1000), ("uvw.exe", b"uvw" * 1000)):
            with open(os.path.join(tree, name), "wb") as f:
                f.write(data)
        target = lambda name: os.path.join(out_dir, name)
        # zip, 7z and bsdtar add to an archive that exists. Only this step's own archives go:
        # the release archives beside them are made by other build steps, in any order.
        for name in TOOL_ARCHIVES:
            if os.path.exists(target(name)):
                os.remove(target(name))

        # Good archives, each tool with its own habits (folder entries, data descriptors,
        # extra fields, Zip64).
        run("zip", "-q", "-r", "-X", target("infozip.zip"), FOLDER, cwd=work)
        run("zip", "-q", "-r", "-X", "-0", target("infozip-stored.zip"), FOLDER, cwd=work)
        run("7z", "a", "-tzip", "-bso0", "-bsp0", target("7zip.zip"), FOLDER, cwd=work)
        run("bsdtar", "--format", "zip", "-cf", target("bsdtar.zip"), FOLDER, cwd=work)
        zip64_forced(target("python-zip64.zip"), payload)
        with zipfile.ZipFile(target("backslash.zip"), "w", zipfile.ZIP_DEFLATED) as zf:
            add(zf, FOLDER + "\\uv.exe", payload)
        with zipfile.ZipFile(target("first-match.zip"), "w", zipfile.ZIP_DEFLATED) as zf:
            add(zf, "nested/uv.exe", payload)
            add(zf, "uv.exe", b"not the first one")
        with zipfile.ZipFile(target("empty-uv.zip"), "w") as zf:
            add(zf, "uv.exe", b"", zipfile.ZIP_STORED)

        # Faulty ones.
        run("zip", "-q", "-r", "-X", "-P", "secret", target("encrypted.zip"), FOLDER, cwd=work)
        run("zip", "-q", "-r", "-X", "-Z", "bzip2", target("bzip2.zip"), FOLDER, cwd=work)
        with zipfile.ZipFile(target("encrypted-first.zip"), "w") as zf:
            add(zf, "README.txt", b"readme")
            add(zf, "uv.exe", payload)
        with open(target("encrypted-first.zip"), "r+b") as f:
            f.seek(6)
            f.write(b"\x01\x00")  # local header of the first entry
        data = open(target("encrypted-first.zip"), "rb").read()
        cd = data.find(b"PK\x01\x02")
        data = data[: cd + 8] + b"\x01\x00" + data[cd + 10 :]
        open(target("encrypted-first.zip"), "wb").write(data)
        shutil.copy(target("python-zip64.zip"), target("crc.zip"))
        patch_crc(target("crc.zip"), FOLDER + "/uv.exe")
        shutil.copy(target("backslash.zip"), target("corrupt-deflate.zip"))
        spoil_deflate(target("corrupt-deflate.zip"), FOLDER + "\\uv.exe")
        whole = open(target("infozip.zip"), "rb").read()
        open(target("truncated.zip"), "wb").write(whole[: len(whole) // 2])
        open(target("not-a-zip.html"), "wb").write(b"<!DOCTYPE html><html><body>Rate limited</body></html>\n")
        with zipfile.ZipFile(target("no-uv.zip"), "w", zipfile.ZIP_DEFLATED) as zf:
            add(zf, "uvx.exe", b"uvx")
            add(zf, "UV.EXE", b"upper")
            add(zf, "old-uv.exe", b"old")
    finally:
        shutil.rmtree(work)


def bench(out, uv_exe):
    """A release-sized archive (about 20 MB) whose uv.exe is the stand-in padded out."""
    with open(uv_exe, "rb") as f:
        uv = f.read()
    uv += filler(19 * 1024 * 1024) + b"uv bench padding line\n" * 500000
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w") as zf:
        add(zf, "uv.exe", uv)
        add(zf, "uvx.exe", b"uvx")
        add(zf, "uvw.exe", b"uvw")
    os.replace(tmp, out)


if __name__ == "__main__":
    if sys.argv[1] == "release":
        release(*sys.argv[2:5])
    elif sys.argv[1] == "bench":
        bench(*sys.argv[2:4])
    elif sys.argv[1] == "tools":
        tools(*sys.argv[2:4])
        open(os.path.join(sys.argv[2], "tools.stamp"), "w").close()
