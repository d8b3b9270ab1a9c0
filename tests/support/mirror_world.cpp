/*
 * Steers the local mirror server through files in its state folder and reads what the server
 * recorded. set_world writes a new world file under a fresh generation, then polls the server's
 * acknowledgement file until that generation appears there. requests reads the request log line by
 * line. write_offline_folder copies the served uv archive, the interpreter build and optionally
 * the wheels into an offline folder.
 */
#include "support/mirror_world.h"

#include <windows.h>

#include <stdexcept>

#include "platform/sha256.h"
#include "support/sysrun.h"

namespace vm::test {

std::wstring mirror_world_dir() {
    // Prefixing Z: and swapping the slashes gives the Windows form of the configured folder; for
    // example /srv/w becomes Z:\srv\w.
    std::wstring dir = L"Z:" + wide(VM_MIRROR_WORLD_DIR);
    for (auto& c : dir) {
        if (c == L'/') c = L'\\';
    }
    return dir;
}

std::wstring mirror_archive(const std::wstring& name) { return mirror_world_dir() + L"\\archives\\" + name; }

std::wstring write_offline_folder(const std::wstring& install, bool wheels) {
    const std::wstring offline = install + L"\\kestrune-offline";
    make_dirs(offline + L"\\python\\" + kInterpreterBuildTag);
    copy_file(mirror_archive(L"uv.zip"), offline + L"\\uv-x86_64-pc-windows-msvc.zip");
    copy_file(mirror_world_dir() + L"\\files\\" + kInterpreterBuildTag + L"\\" + kInterpreterBuildFile,
              offline + L"\\python\\" + kInterpreterBuildTag + L"\\" + kInterpreterBuildFile);
    if (wheels) {
        make_dirs(offline + L"\\wheels");
        for (const auto& wheel : folder_names(mirror_world_dir() + L"\\wheels")) {
            copy_file(mirror_world_dir() + L"\\wheels\\" + wheel, offline + L"\\wheels\\" + wheel);
        }
    }
    return offline;
}

void set_world(const std::string& members) {
    static unsigned counter = 0;
    // The process id, the tick count and a per-process counter make each generation unique, even
    // for two calls within the same tick.
    const std::string generation = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()) + "-" +
                                   std::to_string(++counter);
    const std::wstring dir = mirror_world_dir();
    // The text is written under another name and then moved over world.json, so world.json is
    // replaced only once the whole text is written.
    write_file(dir + L"\\world.json.new",
               "{\"generation\": \"" + generation + "\"" + (members.empty() ? "" : ", " + members) + "}");
    if (!MoveFileExW((dir + L"\\world.json.new").c_str(), (dir + L"\\world.json").c_str(), MOVEFILE_REPLACE_EXISTING)) {
        throw std::runtime_error("cannot write the world file");
    }
    // Polls up to 2000 times with 5 ms sleeps, about 10 seconds plus read time, until world.ack
    // holds exactly this generation.
    for (int i = 0; i < 2000; ++i) {
        if (read_file(dir + L"\\world.ack") == generation) return;
        Sleep(5);
    }
    throw std::runtime_error("the mirror server did not take the new world");
}

std::vector<std::string> requests() {
    std::vector<std::string> lines;
    const std::string log = read_file(mirror_world_dir() + L"\\requests.log").value_or("");
    for (std::size_t at = 0; at < log.size();) {
        const auto end = log.find('\n', at);
        // A last line without a newline is still returned. A missing or empty log gives no lines.
        lines.push_back(log.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

std::string file_sha256(const std::wstring& path) {
    const auto bytes = read_file(path);
    if (!bytes) throw std::runtime_error("cannot read " + utf8(path));
    auto hash = platform::Sha256::create();
    // Any failure of the hash object is thrown as an exception rather than returned as an empty
    // digest.
    if (!hash || !hash->update(std::as_bytes(std::span(bytes->data(), bytes->size())))) throw std::runtime_error("sha256");
    auto hex = hash->finish_hex();
    if (!hex) throw std::runtime_error("sha256");
    return *hex;
}

}  // namespace vm::test
