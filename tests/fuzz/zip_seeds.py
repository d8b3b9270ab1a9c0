#!/usr/bin/env python3
"""Seeds the ZIP reader's fuzz corpus with small archives of each form it reads."""
import io
import os
import sys
import zipfile

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def save(name, build):
    path = os.path.join(out, name)
    if os.path.exists(path):
        return
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as zf:
        build(zf)
    with open(path, "wb") as f:
        f.write(buffer.getvalue())


save("seed-deflate.zip", lambda zf: zf.writestr("dir/uv.exe", b"uv" * 200, zipfile.ZIP_DEFLATED))
save("seed-stored.zip", lambda zf: (zf.writestr("uv.exe", b"stored"), zf.writestr("uvx.exe", b"x")))


def zip64(zf):
    with zf.open(zipfile.ZipInfo("uv.exe"), "w", force_zip64=True) as entry:
        entry.write(b"zip64")


save("seed-zip64.zip", zip64)
