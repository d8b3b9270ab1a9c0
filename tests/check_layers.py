#!/usr/bin/env python3
"""Checks the #include lines of src/ against the layers that its folders are.

    base < platform < start < zip < download < mirrors < offline < uv < python < sources < launcher

A file may include its own folder and the folders below it, never one above. Windows
headers are included only in platform/, and a file that decides (`*_rules.*`) includes no
Windows header and nothing of platform/ but the files that decide there, so that it builds
and is tested natively.

    check_layers.py <src folder>     report every violation; exit 1 if there is any
    check_layers.py --self-test      plant one violation of each kind and expect all found
"""
import pathlib
import re
import sys
import tempfile

LAYERS = ["base", "platform", "start", "zip", "download", "mirrors", "offline", "uv", "python", "sources", "launcher"]
OS_HEADER = re.compile(
    r"(windows|winsock2|ws2tcpip|winhttp|bcrypt|sddl|aclapi|accctrl|winternl|ntstatus|wincrypt|winbase|winnt|"
    r"winioctl|shellapi|shlobj|tlhelp32|psapi|process|io|direct)\.h$",
    re.IGNORECASE)
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def violations(src: pathlib.Path):
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in LAYERS:
            found.append(f"{path}: lies in no layer folder")
            continue
        own = LAYERS.index(folder)
        deciding = path.stem.endswith("_rules")
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted, name = match.group(1) == '"', match.group(2)
            where = f"{path}:{number}: {name}"
            if quoted and "/" in name:
                target = name.split("/")[0]
                if target not in LAYERS:
                    found.append(f"{where}: includes from outside the layers")
                elif LAYERS.index(target) > own:
                    found.append(f"{where}: {folder}/ includes {target}/, a layer above it")
                elif deciding and target == "platform" and not pathlib.PurePosixPath(name).stem.endswith("_rules"):
                    found.append(f"{where}: a file that decides includes the platform layer")
            elif not quoted and OS_HEADER.search(name) and folder != "platform":
                found.append(f"{where}: a Windows header outside platform/")
            elif not quoted and OS_HEADER.search(name) and deciding:
                found.append(f"{where}: a Windows header in a file that decides")
    return found


def self_test():
    planted = {
        "base/a.h": '#include "start/context.h"\n',
        "start/b_rules.cpp": '#include "platform/file.h"\n',
        "mirrors/c.cpp": "#include <windows.h>\n",
        "launcher/fine.cpp": '#include "sources/x.h"\n#include "platform/file.h"\n#include <string>\n',
        "sources/fine.cpp": '#include "uv/x.h"\n#include "offline/y.h"\n#include "download/z.h"\n',
        "download/g.cpp": '#include "uv/uv_settings.h"\n',
        "platform/d_rules.cpp": '#include "platform/d_rules.h"\n#include <string>\n',
        "uv/e_rules.cpp": '#include "platform/d_rules.h"\n',
        "platform/f_rules.cpp": "#include <windows.h>\n",
    }
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        for name, text in planted.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        found = violations(root)
    expected = ["a layer above it", "download/ includes uv/", "a file that decides includes the platform layer",
                "a Windows header outside", "a Windows header in a file that decides"]
    missing = [e for e in expected if not any(e in f for f in found)]
    if missing or len(found) != len(expected):
        print("self-test failed; found:", *found, sep="\n  ")
        return 1
    print("self-test: every planted violation was found")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    found = violations(pathlib.Path(sys.argv[1]))
    for line in found:
        print(line)
    print(f"{len(found)} include(s) against the layers")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
