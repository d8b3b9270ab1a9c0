// The stand-in uv's locked installs and pinned interpreter builds, as uv 0.11.28 does them:
//   uv pip sync --python P [--require-hashes] [--offline] LOCK
//       installs exactly the packages of the PEP 751 lock whose markers hold for CPython 3.13
//       on win_amd64, one wheel each (a win_amd64 one before a pure one), fetched from its
//       `url` over HTTPS (the test CA is trusted in the prefix) or read from its `path`
//       beside the lock, and checked against its sha256 as uv checks it; removes every
//       other package from the environment. What uv refuses, it refuses with uv's words,
//       always on standard error:
//         a lock it cannot read              "error: Not a valid `pylock.toml` file: LOCK"   exit 2
//         --require-hashes, a file without   "error: In `--require-hashes` mode, all
//           a hash (or a directory entry)     requirements must have a hash, but none were
//                                             provided for: NAME"                           exit 2
//         no wheel for the target            "error: Package `NAME` can't be installed ..."  exit 2
//         other bytes than the lock's hash   "Failed to download `NAME==VERSION`" and
//                                             "Caused by: Hash mismatch for `NAME==VERSION`"  exit 1
//         a host that does not answer, or    "Failed to download `NAME==VERSION`" and
//           a url under --offline             "Caused by: ..."                               exit 1
//   Installed packages are recorded as Lib\site-packages\<name>.locked (name, version, file).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace fake_uv {

int pip_sync(const std::vector<std::wstring>& args);

// The names of the packages that a locked install put into the environment at `venv_dir`.
std::vector<std::string> locked_names(const std::wstring& venv_dir);

// The interpreter build `key` ("cpython-3.13.14-windows-x86_64-none") as
// UV_PYTHON_DOWNLOADS_JSON_URL lists it (a path, or a file:// URL, to a downloads list in
// uv's JSON form): its url and sha256. Nothing when the variable is not set; `found` is false
// when it is set but lists no such build.
struct ListedBuild {
    bool found = false;
    std::string url;
    std::string sha256;
};
std::optional<ListedBuild> listed_windows_build(const std::string& key);

// The SHA-256 of a file's bytes as lower-case hex; nothing when it cannot be read.
std::optional<std::string> file_sha256(const std::wstring& path);

// A URL's host as uv's URL reader makes it: percent-escapes decoded, lower case, and each
// label outside ASCII turned into its IDNA form ("xn--" and its punycode).
std::string host_as_uv_reads_it(const std::string& host);

}  // namespace fake_uv
