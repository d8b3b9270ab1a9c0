#!/usr/bin/env python3
"""The folder an app developer hands out, as one ZIP file:

    make-dist.py --exe FILE --app-dir DIR [--config FILE] --name NAME --out-dir DIR
                 [--exe-name NAME.exe] [--app-folder FOLDER] [--python-version 3.X[.Y]]
                 [--offline OPTIONS]

writes into the output folder (the launcher as --exe-name, vellumorph.exe by default; FOLDER
is the app's folder name, vellumorph by default)
    NAME.zip      vellumorph.exe, kestrune.config.toml (when given) and apps/FOLDER/
                  with the application's sources; with --offline also kestrune-offline/
    vellumorph.exe
    kestrune-offline/   with --offline: what a first start needs on a machine without a network
    SHA256SUMS    the digests of all these files, in the format of sha256sum (sha256sum -c
                  checks them)

With --offline the pack also holds kestrune-offline/, which the launcher uses before the
network:
    uv-x86_64-pc-windows-msvc.zip   the pinned uv release, fetched through the launcher's
                                    own download bases (--uv-base, in order) and checked
                                    against the pin (--uv-sha256)
    python/<release tag>/<file>     the CPython build (--python-version, 3.13 by default) that
                                    this uv installs on Windows
                                    x86-64, as uv itself names it (`uv python list`, run
                                    under Wine with --wine), fetched through the launcher's
                                    interpreter mirrors (--python-mirror, in order) and checked
                                    against the digest that its release publishes on the code
                                    host (--python-upstream), never one from a mirror
    python/python-downloads.json    that build alone, as a downloads list in uv's form with its
                                    digest: the offline start asks uv for exactly this build
    wheels/                         with the app's lock (pylock.toml beside pyproject.toml):
                                    exactly the lock's files for that CPython on win_amd64
                                    (markers evaluated as that interpreter), each checked
                                    against the lock's hash, nothing resolved; beside them
                                    pylock.toml, the lock with each file at hand, and
                                    pylock.toml.sha256, the digest of the app's lock it was
                                    made from. Without a lock: binary wheels for that CPython
                                    on win_amd64 (or pure) of every dependency of the app and
                                    of its build backend, resolved by pip from --index, and
                                    their names, versions and digests in offline-wheels.txt
                                    beside the ZIP; a dependency without such a wheel, or
                                    dependencies that pip cannot know (dynamic ones, or from
                                    [tool.uv.sources]) stop the pack, named

pip and the pinned uv run without the build machine's configuration: no configuration file,
no PIP_* or UV_* variable of the builder reaches them. Entries over 2 GiB are written as
Zip64.

The app folder ships without what the launcher leaves out of the sources' fingerprint:
caches and build outputs never ship, and what ships is exactly what the fingerprint covers.
The same inputs give the same ZIP bytes: entries in a fixed order, with fixed time stamps
(SOURCE_DATE_EPOCH when set) and attributes. Nothing is replaced until everything is written.
"""

import argparse
import hashlib
import http.client
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import tomllib
import urllib.error
import urllib.parse
import urllib.request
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


# What the launcher and uv agree on: the release asset, the upstream host of interpreter
# builds that uv names, and the folder the launcher looks for beside itself.
UV_ASSET = "uv-x86_64-pc-windows-msvc.zip"
UPSTREAM_BUILDS = "https://github.com/astral-sh/python-build-standalone/releases/download/"
OFFLINE = "kestrune-offline"
RESOLVED_RECORD = "offline-wheels.txt"
# Nothing fetched for the pack is larger than this; a mirror that sends more is a failed one.
MAX_DOWNLOAD = 1 << 30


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


def add(archive, name, path, date_time, compress=zipfile.ZIP_DEFLATED):
    info = zipfile.ZipInfo(name, date_time)
    info.create_system = 0  # MS-DOS attributes, whichever system packs it
    info.external_attr = 0
    info.compress_type = compress
    # The size up front: an entry over 2 GiB (a CUDA wheel) gets its Zip64 header from the start.
    info.file_size = os.path.getsize(path)
    with open(path, "rb") as source, archive.open(info, "w") as target:
        shutil.copyfileobj(source, target, 1 << 20)


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def fetch(url, target, limit=MAX_DOWNLOAD):
    """Downloads url into target; the reason when it fails."""
    try:
        with urllib.request.urlopen(urllib.request.Request(url, headers={"Accept": "*/*"}), timeout=60) as response, \
                open(target, "wb") as out:
            declared = response.headers.get("Content-Length")
            received = 0
            while block := response.read(1 << 20):
                received += len(block)
                if received > limit:
                    return f"more than {limit} bytes"
                out.write(block)
            # A connection that ends early ends a body quietly: a short file is no download.
            if declared is not None and declared.isdigit() and received != int(declared):
                return f"{received} of the {declared} bytes declared"
    except urllib.error.HTTPError as e:
        return f"HTTP {e.code} {e.reason}"
    except (urllib.error.URLError, OSError) as e:
        return str(getattr(e, "reason", e))
    except (http.client.HTTPException, ValueError) as e:
        return f"{type(e).__name__}: {e}"
    return None


def fetch_first(urls, target, what, check=None):
    """The first of urls that arrives (and passes check); every failure named otherwise."""
    failures = []
    for url in urls:
        reason = fetch(url, target)
        if reason is None and check is not None:
            reason = check(target)
        if reason is None:
            return url
        failures.append(f"  {url}: {reason}")
    raise DistError(f"cannot fetch {what}:\n" + "\n".join(failures))


def pinned(digest):
    def check(path):
        actual = sha256(path)
        return None if actual == digest.lower() else f"SHA-256 {actual}, not the pinned {digest.lower()}"
    return check


def isolated_environment(prefixes):
    """This process's environment without the builder's variables that start with prefixes:
    what pip or uv runs with for the pack."""
    return {k: v for k, v in os.environ.items() if not k.upper().startswith(prefixes)}


def version_serves(version, wanted):
    """Whether CPython `version` is the one the launcher asks uv for: "3.X" takes any 3.X.Y,
    "3.X.Y" that release."""
    return version == wanted or (wanted.count(".") == 1 and version.startswith(wanted + "."))


def interpreter_build(uv_archive, wine, work, python_version):
    """(release tag, file name, version) of the CPython build of `python_version` ("3.X" or
    "3.X.Y") that this uv installs on Windows x86-64."""
    uv_exe = os.path.join(work, "uv.exe")
    with zipfile.ZipFile(uv_archive) as archive:
        names = [n for n in archive.namelist() if n.replace("\\", "/").split("/")[-1] == "uv.exe"]
        if not names:
            raise DistError(f"the uv archive holds no uv.exe")
        with archive.open(names[0]) as source, open(uv_exe, "wb") as target:
            shutil.copyfileobj(source, target)
    command = [wine, uv_exe, "python", "list", python_version, "--only-downloads", "--all-platforms", "--output-format", "json"]
    # Sealed as the launcher seals it: no configuration file, none of the builder's UV_*
    # settings (a downloads list or mirror of this machine would name another build).
    environment = dict(isolated_environment(("UV_",)), UV_NO_CONFIG="1")
    run = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, cwd=work, env=environment)
    if run.returncode != 0:
        raise DistError(f"`uv python list` exited with {run.returncode}: {run.stderr.decode(errors='replace').strip()}")
    try:
        downloads = json.loads(run.stdout)
    except ValueError as e:
        raise DistError(f"`uv python list` printed no JSON list: {e}") from None
    if not isinstance(downloads, list):
        raise DistError("`uv python list` printed no JSON list")
    for d in downloads:
        if not isinstance(d, dict):
            continue
        if (d.get("implementation"), d.get("os"), d.get("arch"), d.get("variant")) == ("cpython", "windows", "x86_64", "default") \
                and version_serves(str(d.get("version", "")), python_version) and isinstance(d.get("url"), str):
            url = d["url"]
            if not url.startswith(UPSTREAM_BUILDS) or url[len(UPSTREAM_BUILDS):].count("/") != 1:
                raise DistError(f"uv names a build outside {UPSTREAM_BUILDS}: {url}")
            tag, name = (urllib.parse.unquote(part) for part in url[len(UPSTREAM_BUILDS):].split("/"))
            if not tag or not name or any(c in tag + name for c in "\\/:") or ".." in (tag, name):
                raise DistError(f"uv names a build that is no file name: {url}")
            return tag, name, str(d["version"]), d.get("key") or f"cpython-{d['version']}-windows-x86_64-none", url
    raise DistError(f"`uv python list` names no CPython {python_version} build for Windows x86-64")


def published_digest(upstream, tag, name, work):
    """The SHA-256 of the build that its release publishes (SHA256SUMS), fetched from the code
    host itself, not from a mirror that serves the build."""
    sums = os.path.join(work, "SHA256SUMS")
    url = f"{upstream.rstrip('/')}/{tag}/SHA256SUMS"
    reason = fetch(url, sums, 16 << 20)
    if reason is not None:
        raise DistError(f"cannot fetch the digests of the interpreter builds {tag} from {url}: {reason}")
    with open(sums, encoding="utf-8", errors="replace") as f:
        for line in f:
            digest, _, file = line.strip().partition(" ")
            if file.lstrip(" *") == name and re.fullmatch(r"[0-9a-fA-F]{64}", digest):
                return digest.lower()
    raise DistError(f"the release {tag} publishes no digest for {name} ({url})")


def downloads_list(key, url, digest, tag, version):
    """The one build as a downloads list in uv's form (UV_PYTHON_DOWNLOADS_JSON_URL)."""
    major, minor, patch = (int(part) for part in version.split(".")[:3])
    entry = {"name": "cpython", "arch": {"family": "x86_64", "variant": None}, "os": "windows", "libc": "none",
             "major": major, "minor": minor, "patch": patch, "prerelease": "", "url": url, "sha256": digest,
             "variant": None, "build": tag}
    return json.dumps({key: entry}, indent=2, sort_keys=True) + "\n"


def pyproject(app_dir):
    try:
        with open(os.path.join(app_dir, "pyproject.toml"), "rb") as f:
            return tomllib.load(f)
    except (OSError, tomllib.TOMLDecodeError) as e:
        raise DistError(f"cannot read {app_dir}/pyproject.toml: {e}") from None


def backend_requirements(project):
    # Without a [build-system] table, installers build the project with setuptools.
    return list(project.get("build-system", {}).get("requires", ["setuptools>=40.8.0"]))


def requirements(app_dir):
    """What `uv pip install` of the app needs: its dependencies, and apart from them (uv builds
    the app in an environment of its own) its build backend's. Dependencies that pip cannot
    know from pyproject.toml stop the pack with the reason."""
    project = pyproject(app_dir)
    table = project.get("project")
    if not isinstance(table, dict) or "dependencies" in table.get("dynamic", []):
        raise DistError(f"{app_dir}/pyproject.toml: the app's dependencies are dynamic (only its build backend knows "
                        "them when it runs), so the pack cannot know which wheels to take; ship a pylock.toml that lists them")
    sources = project.get("tool", {}).get("uv", {}).get("sources")
    if sources:
        raise DistError(f"{app_dir}/pyproject.toml: [tool.uv.sources] says where {', '.join(sorted(sources))} come from, "
                        "which pip does not follow, so the pack would take other packages than uv installs; ship a "
                        "pylock.toml that lists them")
    return list(table.get("dependencies", [])), backend_requirements(project)


# pip chooses wheel files for --platform and --python-version, but it evaluates requirement
# markers (sys_platform == "win32", python_version >= "3.12") against the interpreter that
# runs it: a dependency meant for Windows would be left out on this host. So pip runs with the
# markers of the interpreter the launcher installs, and refuses to run if they do not take.
PIP_FOR_TARGET = """
import json, sys
from pip._vendor.packaging import markers
target = dict(markers.default_environment(), **json.loads(sys.argv[1]))
markers.default_environment = lambda: dict(target)
if not markers.Marker(f'sys_platform == "win32" and python_full_version == "{target["python_full_version"]}"').evaluate():
    sys.exit("this pip evaluates markers in a way the pack cannot point at Windows")
from pip._internal.cli.main import main
sys.exit(main(sys.argv[2:]))
"""


def windows_markers(version):
    """The marker values of CPython `version` on 64-bit Windows."""
    return {"implementation_name": "cpython", "implementation_version": version, "os_name": "nt",
            "platform_machine": "AMD64", "platform_python_implementation": "CPython", "platform_release": "10",
            "platform_system": "Windows", "platform_version": "10.0.19045", "python_full_version": version,
            "python_version": ".".join(version.split(".")[:2]), "sys_platform": "win32"}


def download_wheels(app_dir, index, target, python_version):
    minor = ".".join(python_version.split(".")[:2])
    os.makedirs(target, exist_ok=True)
    for wanted in requirements(app_dir):
        if not wanted:
            continue
        # Isolated from pip's configuration files and PIP_* variables: the wheels come from
        # this index alone (a configured extra index or find-links folder would slip other
        # files in), so the same inputs give the same pack.
        command = [sys.executable, "-I", "-c", PIP_FOR_TARGET, json.dumps(windows_markers(python_version)), "--isolated", "download",
                   "--dest", target, "--platform", "win_amd64", "--python-version", minor, "--implementation", "cp",
                   "--only-binary=:all:", "--index-url", index, "--disable-pip-version-check", "--no-input", "--no-cache-dir",
                   "--progress-bar", "off", *wanted]
        # No configuration file either (PIP_CONFIG_FILE naming the null device stops pip from
        # reading the global, user and site ones), and no PIP_* variable of the builder.
        environment = dict(isolated_environment(("PIP_",)), PIP_CONFIG_FILE=os.devnull)
        run = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, env=environment)
        if run.returncode != 0:
            errors = [line.strip() for line in run.stderr.splitlines() if line.startswith("ERROR")]
            missing = re.search(r"satisfies the requirement (\S+)", run.stderr)
            named = missing.group(1) if missing else ", ".join(wanted)
            raise DistError(f"no wheel for CPython {minor} on win_amd64 from {index}: {named}\n  " +
                            ("\n  ".join(errors) or run.stderr.strip()))


# --- the app's lock as the trust root ---------------------------------------------------------

def windows_tags(version):
    """The wheel tags CPython `version` on 64-bit Windows takes, best first."""
    from pip._vendor.packaging import tags
    python = tuple(int(part) for part in version.split(".")[:2])
    interpreter = f"cp{python[0]}{python[1]}"
    return list(tags.cpython_tags(python, [interpreter, "abi3", "none"], ["win_amd64"])) + \
        list(tags.compatible_tags(python, interpreter, ["win_amd64"]))


def wheel_name(wheel):
    for key in ("name", "path", "url"):
        if isinstance(wheel.get(key), str):
            return urllib.parse.unquote(wheel[key].replace("\\", "/").rsplit("/", 1)[-1])
    return ""


def locked_files(app_dir, lock_path, version):
    """(package, version, wheel table, file name) of every package of the lock that the
    Windows CPython `version` installs, each with the wheel it would take."""
    from pip._vendor.packaging.markers import InvalidMarker, Marker
    from pip._vendor.packaging.utils import InvalidWheelFilename, canonicalize_name, parse_wheel_filename
    try:
        with open(lock_path, "rb") as f:
            lock = tomllib.load(f)
    except (OSError, tomllib.TOMLDecodeError) as e:
        raise DistError(f"cannot read the lock {lock_path}: {e}") from None
    if not str(lock.get("lock-version", "")).startswith("1") or not isinstance(lock.get("packages"), list):
        raise DistError(f"{lock_path} is no lock of PEP 751 (lock-version 1 with packages)")
    environment = dict(windows_markers(version), extra="")
    priority = {tag: rank for rank, tag in enumerate(windows_tags(version))}
    chosen = []
    for package in lock["packages"]:
        name = package.get("name", "?")
        try:
            if "marker" in package and not Marker(package["marker"]).evaluate(environment):
                continue
        except InvalidMarker as e:
            raise DistError(f"{lock_path}: the marker of {name} cannot be evaluated for Windows: {e}") from None
        if any(key in package for key in ("directory", "vcs", "archive")):
            raise DistError(f"{lock_path}: {name} comes from a folder, a repository or an archive, which uv cannot check "
                            "against a hash; export the lock without it (uv export --no-emit-project) or with its wheel")
        best = None
        for wheel in package.get("wheels", []):
            try:
                _, _, _, wheel_tags = parse_wheel_filename(wheel_name(wheel))
            except InvalidWheelFilename:
                continue
            rank = min((priority[t] for t in wheel_tags if t in priority), default=None)
            if rank is not None and (best is None or rank < best[0]):
                best = (rank, wheel)
        if best is None:
            raise DistError(f"{lock_path}: the lock has no wheel of {name} {package.get('version', '')} for CPython "
                            f"{version} on win_amd64")
        wheel = best[1]
        if not isinstance(wheel.get("hashes", {}).get("sha256"), str):
            raise DistError(f"{lock_path}: the lock has no SHA-256 of {wheel_name(wheel)}, the file of {name} that Windows takes")
        chosen.append((name, package.get("version", ""), wheel, wheel_name(wheel)))
    # The app is built with the backend that the lock installs: the lock must list it.
    locked = {canonicalize_name(name) for name, _, _, _ in chosen}
    from pip._vendor.packaging.requirements import Requirement
    for requirement in backend_requirements(pyproject(app_dir)):
        wanted = canonicalize_name(Requirement(requirement).name)
        if wanted not in locked:
            raise DistError(f"{lock_path}: the lock does not list {wanted}, the app's build backend ([build-system] "
                            "requires): the launcher builds the app with what the lock installs")
    return chosen


def pack_locked_wheels(app_dir, lock_path, target, version):
    """Exactly the lock's files for Windows into target, each checked against the lock's hash,
    and the lock's copy that points at them, tied to the app's lock by its digest."""
    os.makedirs(target, exist_ok=True)
    entries = []
    for name, package_version, wheel, file in locked_files(app_dir, lock_path, version):
        path = os.path.join(target, file)
        expected = wheel["hashes"]["sha256"].lower()
        size = wheel.get("size")
        if isinstance(wheel.get("path"), str):
            source = os.path.join(os.path.dirname(lock_path), wheel["path"])
            try:
                shutil.copyfile(source, path)
            except OSError as e:
                raise DistError(f"cannot read {file} of {name} {package_version} at {source}: {e.strerror}") from None
            where = source
        elif isinstance(wheel.get("url"), str):
            where = wheel["url"]
            limit = size if isinstance(size, int) else 1 << 40
            reason = fetch(where, path, limit)
            if reason is not None:
                raise DistError(f"cannot fetch {file} of {name} {package_version} from {where}: {reason}")
        else:
            raise DistError(f"{lock_path}: {file} of {name} has neither a url nor a path")
        actual = sha256(path)
        if actual != expected:
            raise DistError(f"{file} of {name} {package_version} from {where} does not match the lock: SHA-256 {actual}, "
                            f"the lock says {expected}")
        entries.append((name, package_version, file, os.path.getsize(path), expected))
    with open(os.path.join(target, "pylock.toml"), "w", newline="\n") as f:
        f.write(offline_lock(entries))
    with open(os.path.join(target, "pylock.toml.sha256"), "w", newline="\n") as f:
        f.write(f"{sha256(lock_path)}  pylock.toml\n")


def toml_string(text):
    return json.dumps(text, ensure_ascii=False)


def offline_lock(entries):
    """The lock of the packed files: for Windows only, each wheel beside it by its path."""
    lines = ['lock-version = "1.0"', 'created-by = "make-dist"']
    for name, version, file, size, digest in entries:
        lines += ["", "[[packages]]", f"name = {toml_string(name)}", f"version = {toml_string(version)}",
                  f"wheels = [{{ name = {toml_string(file)}, path = {toml_string(file)}, size = {size}, "
                  f"hashes = {{ sha256 = {toml_string(digest)} }} }}]"]
    return "\n".join(lines) + "\n"


def resolved_record(folder):
    """The wheels that pip resolved, as requirements pinned with their digests (what a lock
    would have pinned), one a line."""
    lines = []
    for file in sorted(os.listdir(folder)):
        if file.endswith(".whl"):
            name, version = file.split("-")[:2]
            lines.append(f"{name.replace('_', '-')}=={version} --hash=sha256:{sha256(os.path.join(folder, file))}  # {file}\n")
    return "".join(lines)


def pack_offline(app_dir, offline, folder, record):
    """Lays out kestrune-offline in folder (which must not exist); without a lock, writes the
    resolved set to record."""
    lock = os.path.join(app_dir, "pylock.toml")
    if not os.path.exists(lock):
        requirements(app_dir)  # what pip cannot know stops the pack before anything is fetched
    os.makedirs(folder)
    work = tempfile.mkdtemp()
    try:
        archive = os.path.join(folder, UV_ASSET)
        fetch_first([f"{base.rstrip('/')}/{offline.uv_version}/{UV_ASSET}" for base in offline.uv_base], archive,
                    f"uv {offline.uv_version}", pinned(offline.uv_sha256))
        tag, name, version, key, url = interpreter_build(archive, offline.wine, work, offline.python_version)
        digest = published_digest(offline.python_upstream, tag, name, work)
        build_dir = os.path.join(folder, "python", tag)
        os.makedirs(build_dir)
        fetch_first([f"{mirror.rstrip('/')}/{tag}/{name}" for mirror in offline.python_mirror],
                    os.path.join(build_dir, name), f"the interpreter build {tag}/{name} (SHA-256 {digest})", pinned(digest))
        with open(os.path.join(folder, "python", "python-downloads.json"), "w", newline="\n") as f:
            f.write(downloads_list(key, url, digest, tag, version))
        wheels = os.path.join(folder, "wheels")
        if os.path.exists(lock):
            pack_locked_wheels(app_dir, lock, wheels, version)
        else:
            download_wheels(app_dir, offline.index, wheels, version)
            with open(record, "w", newline="\n") as f:
                f.write(resolved_record(wheels))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def offline_files(folder):
    """(name inside the pack, path) of every file of kestrune-offline, in a fixed order."""
    found = []
    for root, dirs, files in os.walk(folder):
        for f in files:
            path = os.path.join(root, f)
            found.append(("/".join([OFFLINE, *os.path.relpath(path, folder).split(os.sep)]), path))
    return sorted(found)


def make(exe, app_dir, config, name, out_dir, offline=None, exe_name="vellumorph.exe", app_folder="vellumorph"):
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
             exe_name: os.path.join(out_dir, exe_name),
             "SHA256SUMS": os.path.join(out_dir, "SHA256SUMS")}
    temporary = {k: v + ".partial" for k, v in final.items()}
    final_offline = os.path.join(out_dir, OFFLINE)
    staged_offline = final_offline + ".partial"
    # What pip resolved for a pack without a lock, beside the ZIP; a pack from a lock has none.
    final_record = os.path.join(out_dir, RESOLVED_RECORD)
    temporary["record"] = final_record + ".partial"
    try:
        shutil.rmtree(staged_offline, ignore_errors=True)
        extra = []
        if offline is not None:
            pack_offline(app_dir, offline, staged_offline, temporary["record"])
            extra = offline_files(staged_offline)
        with zipfile.ZipFile(temporary[zip_name], "w", compresslevel=9) as archive:
            add(archive, exe_name, exe, date_time)
            if config:
                add(archive, "kestrune.config.toml", config, date_time)
            for parts, path in files:
                add(archive, "/".join(("apps", app_folder) + parts), path, date_time)
            # Archives and wheels are compressed already: stored as they are.
            for entry, path in extra:
                add(archive, entry, path, date_time, zipfile.ZIP_STORED)
        shutil.copyfile(exe, temporary[exe_name])
        with open(temporary["SHA256SUMS"], "w", newline="\n") as sums:
            for key in (zip_name, exe_name):
                sums.write(f"{sha256(temporary[key])}  {key}\n")
            for entry, path in extra:
                sums.write(f"{sha256(path)}  {entry}\n")
        for key in (zip_name, exe_name, "SHA256SUMS"):
            os.replace(temporary[key], final[key])
        if os.path.exists(temporary["record"]):
            os.replace(temporary["record"], final_record)
        elif os.path.exists(final_record):
            os.remove(final_record)
        # The folder beside the zip is this pack's, or none.
        shutil.rmtree(final_offline, ignore_errors=True)
        if offline is not None:
            os.replace(staged_offline, final_offline)
    finally:
        for path in temporary.values():
            if os.path.exists(path):
                os.remove(path)
        shutil.rmtree(staged_offline, ignore_errors=True)
    return final[zip_name], len(files)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--app-dir", required=True)
    parser.add_argument("--config", default="")
    parser.add_argument("--name", required=True)
    parser.add_argument("--out-dir", required=True)
    parser.add_argument("--exe-name", default="vellumorph.exe", help="the launcher's file name in the ZIP and beside it")
    parser.add_argument("--app-folder", default="vellumorph", help="the app's folder name: apps/FOLDER in the ZIP")
    parser.add_argument("--python-version", default="3.13", help="the CPython the app runs on: 3.X or 3.X.Y")
    parser.add_argument("--offline", action="store_true", help="also pack kestrune-offline/")
    parser.add_argument("--uv-version", help="the pinned uv release")
    parser.add_argument("--uv-sha256", help="the pinned digest of its archive")
    parser.add_argument("--uv-base", action="append", default=[], help="a download base of the uv release, in order")
    parser.add_argument("--python-mirror", action="append", default=[], help="an interpreter mirror, in order")
    parser.add_argument("--python-upstream", help="the code host's download base of interpreter builds, whose releases "
                                                  "publish their digests")
    parser.add_argument("--index", help="the package index the wheels come from")
    parser.add_argument("--wine", help="the program that runs a Windows program (the pinned uv)")
    args = parser.parse_args()
    if args.offline:
        needed = {"--uv-version": args.uv_version, "--uv-sha256": args.uv_sha256, "--uv-base": args.uv_base,
                  "--python-mirror": args.python_mirror, "--python-upstream": args.python_upstream, "--index": args.index,
                  "--wine": args.wine}
        missing = [flag for flag, value in needed.items() if not value]
        if missing:
            parser.error("--offline needs " + ", ".join(missing))
    try:
        zip_path, count = make(args.exe, args.app_dir, args.config, args.name, args.out_dir, args if args.offline else None,
                               args.exe_name, args.app_folder)
    except (DistError, OSError) as e:
        print(f"error: {e}", file=sys.stderr)
        return 1
    print(f"{zip_path}: {args.exe_name}, {'kestrune.config.toml, ' if args.config else ''}"
          f"{count} files in apps/{args.app_folder}{', kestrune-offline/' if args.offline else ''}; SHA256SUMS beside it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
