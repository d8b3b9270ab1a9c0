#!/usr/bin/env python3
"""The folder an app developer hands out, as one ZIP file:

    make-dist.py --exe FILE --app-dir DIR [--config FILE] --name NAME --out-dir DIR

writes into the output folder
    NAME.zip      vellumorph.exe, kestrune.config.toml (when given) and apps/vellumorph/
                  with the application's sources
    vellumorph.exe
    SHA256SUMS    the digests of the two, in the format of sha256sum (sha256sum -c checks them)

The app folder ships without what the launcher leaves out of the sources' fingerprint:
caches and build outputs never ship, and what ships is exactly what the fingerprint covers.
The same inputs give the same ZIP bytes: entries in a fixed order, with fixed time stamps
(SOURCE_DATE_EPOCH when set) and attributes. Nothing is replaced until everything is written.
"""

import argparse
import hashlib
import os
import shutil
import sys
import time
import zipfile

# The same names, compared the same way (byte for byte, at every depth), as the launcher's
# fingerprint of the sources; tests/release checks that the two agree.
EXCLUDED_FOLDERS = {".venv", "__pycache__", ".git", "dist", "build"}
EXCLUDED_FOLDER_SUFFIXES = (".egg-info",)
EXCLUDED_FILES = {"uv.lock"}
EXCLUDED_FILE_SUFFIXES = (".pyc", ".pyo")

# Characters Windows does not allow in a file name, and names it reserves for devices.
WINDOWS_FORBIDDEN = set('<>:"/\\|?*') | {chr(c) for c in range(32)}
WINDOWS_DEVICES = {"CON", "PRN", "AUX", "NUL"} | {f"{p}{i}" for p in ("COM", "LPT") for i in range(1, 10)}


class DistError(Exception):
    pass


def excluded_folder(name):
    return name in EXCLUDED_FOLDERS or name.endswith(EXCLUDED_FOLDER_SUFFIXES)


def excluded_file(name):
    return name in EXCLUDED_FILES or name.endswith(EXCLUDED_FILE_SUFFIXES)


def check_windows_name(name, where):
    if any(c in WINDOWS_FORBIDDEN for c in name) or name.endswith((" ", ".")) or \
            name.split(".")[0].upper() in WINDOWS_DEVICES:
        raise DistError(f"{where}: the name {name!r} cannot exist on Windows; rename it")


def walk(app_dir, relative=()):
    """(relative path parts, full path) of every file that ships, in no particular order."""
    folder = os.path.join(app_dir, *relative)
    try:
        entries = list(os.scandir(folder))
    except OSError as e:
        raise DistError(f"cannot list {folder}: {e.strerror}") from e
    for entry in entries:
        try:
            name = entry.name
            name.encode("utf-8")
        except UnicodeEncodeError:
            raise DistError(f"{folder}: a file name is not valid UTF-8") from None
        parts = relative + (name,)
        shown = os.path.join(folder, name)
        if entry.is_dir(follow_symlinks=False):
            if not excluded_folder(name):
                check_windows_name(name, shown)
                yield from walk(app_dir, parts)
        elif entry.is_symlink() and entry.is_dir():
            # The launcher counts a link as a file, and a link to a folder cannot be read as one.
            raise DistError(f"{shown} is a link to a folder; ship the folder itself")
        elif not excluded_file(name):
            check_windows_name(name, shown)
            if not entry.is_file():
                raise DistError(f"{shown} is not a regular file (a broken link?)")
            yield parts, entry.path


def component_key(parts):
    # Path component order of the fingerprint: component by component, by UTF-8 bytes, a
    # component that is a prefix of another first.
    return [p.encode("utf-8") for p in parts]


def app_files(app_dir):
    files = sorted(walk(app_dir), key=lambda f: component_key(f[0]))
    # Windows folds case: two names that differ only in case would overwrite each other.
    seen = {}
    for parts, path in files:
        folded = "/".join(parts).casefold()
        if folded in seen:
            raise DistError(f"{seen[folded]} and {path} differ only in case; Windows cannot hold both")
        seen[folded] = path
    return files


def zip_time():
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if not epoch:
        return (1980, 1, 1, 0, 0, 0)
    try:
        # ZIP time stamps count in even seconds from 1980 on.
        return time.gmtime(max(int(epoch), 315532800))[:6]
    except ValueError:
        raise DistError(f"SOURCE_DATE_EPOCH is not a number of seconds: {epoch!r}") from None


def add(archive, name, path, date_time):
    info = zipfile.ZipInfo(name, date_time)
    info.create_system = 0  # MS-DOS attributes, whichever system packs it
    info.external_attr = 0
    info.compress_type = zipfile.ZIP_DEFLATED
    with open(path, "rb") as source, archive.open(info, "w") as target:
        shutil.copyfileobj(source, target, 1 << 20)


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def make(exe, app_dir, config, name, out_dir):
    if not os.path.isfile(exe):
        raise DistError(f"the launcher {exe} does not exist")
    if not os.path.isdir(app_dir):
        raise DistError(f"the application folder {app_dir} does not exist")
    if not os.path.isfile(os.path.join(app_dir, "pyproject.toml")):
        raise DistError(f"{app_dir} holds no pyproject.toml: the launcher would not find the application there")
    if config and not os.path.isfile(config):
        raise DistError(f"the configuration file {config} does not exist")
    files = app_files(app_dir)
    date_time = zip_time()

    os.makedirs(out_dir, exist_ok=True)
    zip_name = f"{name}.zip"
    final = {zip_name: os.path.join(out_dir, zip_name),
             "vellumorph.exe": os.path.join(out_dir, "vellumorph.exe"),
             "SHA256SUMS": os.path.join(out_dir, "SHA256SUMS")}
    temporary = {k: v + ".partial" for k, v in final.items()}
    try:
        with zipfile.ZipFile(temporary[zip_name], "w", compresslevel=9) as archive:
            add(archive, "vellumorph.exe", exe, date_time)
            if config:
                add(archive, "kestrune.config.toml", config, date_time)
            for parts, path in files:
                add(archive, "/".join(("apps", "vellumorph") + parts), path, date_time)
        shutil.copyfile(exe, temporary["vellumorph.exe"])
        with open(temporary["SHA256SUMS"], "w", newline="\n") as sums:
            for key in (zip_name, "vellumorph.exe"):
                sums.write(f"{sha256(temporary[key])}  {key}\n")
        for key in (zip_name, "vellumorph.exe", "SHA256SUMS"):
            os.replace(temporary[key], final[key])
    finally:
        for path in temporary.values():
            if os.path.exists(path):
                os.remove(path)
    return final[zip_name], len(files)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--app-dir", required=True)
    parser.add_argument("--config", default="")
    parser.add_argument("--name", required=True)
    parser.add_argument("--out-dir", required=True)
    args = parser.parse_args()
    try:
        zip_path, count = make(args.exe, args.app_dir, args.config, args.name, args.out_dir)
    except (DistError, OSError) as e:
        print(f"error: {e}", file=sys.stderr)
        return 1
    print(f"{zip_path}: vellumorph.exe, {'kestrune.config.toml, ' if args.config else ''}"
          f"{count} files in apps/vellumorph; SHA256SUMS beside it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
