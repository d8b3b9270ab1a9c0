// The Windows side of the local mirror world (tests/support/mirror_server.py): steering the
// server through its world file and reading what it saw.
#pragma once

#include <string>
#include <vector>

#include "test_ports.h"

namespace vm::test {

// Base URLs as the main test launcher lists them.
inline const std::string kUpstreamBase =
    "https://" + localhost(kMirrorWorldPorts.code_hosting) + "/astral-sh/uv/releases/download";
inline const std::string kProxyABase = "https://" + localhost(kMirrorWorldPorts.proxy_a) + "/" + kUpstreamBase;
inline const std::string kProxyBBase = "https://" + localhost(kMirrorWorldPorts.proxy_b) + "/" + kUpstreamBase;
inline const std::string kUvPath = "/0.11.28/uv-x86_64-pc-windows-msvc.zip";

// The server's state folder as a Windows path.
std::wstring mirror_world_dir();
std::wstring mirror_archive(const std::wstring& name);

// The interpreter build that the code host serves: its release tag and file name.
inline const std::wstring kInterpreterBuildTag = L"20251120";
inline const std::wstring kInterpreterBuildFile = L"cpython-3.13.14+20251120-x86_64-pc-windows-msvc-install_only_stripped.tar.gz";

// An offline folder beside an exe in `install` (kestrune-offline), made from what the world
// serves: the uv release, the interpreter build and, with `wheels`, every wheel. Returns it.
std::wstring write_offline_folder(const std::wstring& install, bool wheels = true);

// Replaces the world with these JSON members (e.g. R"("down": ["proxy_a"])"), waits until
// the server has applied it, and starts a new request log.
void set_world(const std::string& members = "");

// The request log of the current world, one JSON object per line.
std::vector<std::string> requests();

// SHA-256 of a file, lower-case hex.
std::string file_sha256(const std::wstring& path);

}  // namespace vm::test
