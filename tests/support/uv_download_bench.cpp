// Measures the uv download under Wine for scripts/bench-uv-download.sh (not a test).
//   uv_download_bench inprocess <url> <archive> <uv.exe> <sha256>
//       download + digest check + extraction with the launcher's own code, in this process
//   uv_download_bench child <exe> <folder> [NAME=VALUE ...]
//       runs a program in <folder> and reports its peak memory as Windows counts it
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>

#include "base/text.h"
#include "download/download.h"
#include "platform/os_error.h"
#include "platform/sha256.h"
#include "uv/uv_acquisition_rules.h"
#include "uv/uv_extract.h"

#include <vector>

namespace {

// Converts counter ticks to seconds: for example, 30,000,000 ticks at a frequency of 10,000,000
// per second give 3.000.
double seconds_since(LARGE_INTEGER start) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Divides by 2^20, so 52,428,800 bytes print as 50.0.
double mb(SIZE_T bytes) { return static_cast<double>(bytes) / 1048576.0; }

// Runs the launcher's own steps in order: build the client, download with digest, check against
// the pinned value, then extract. The first step that fails prints its description and returns 1,
// before any timing is printed.
int in_process(const std::wstring& url, const std::wstring& archive, const std::wstring& uv_exe, const std::wstring& pinned) {
    PROCESS_MEMORY_COUNTERS before{};
    // PagefileUsage is the process's private committed memory, reported as private_before_mb next
    // to the working set.
    GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    auto client = vm::build_download_client();
    if (!client) return std::fprintf(stderr, "%s\n", vm::platform::describe(client.error()).c_str()), 1;
    auto digest = vm::download_to_file(*client, vm::to_utf8(url), archive);
    if (!digest) return std::fprintf(stderr, "%s\n", vm::platform::describe(digest.error()).c_str()), 1;
    if (!vm::digest_matches(vm::to_utf8(pinned), *digest)) return std::fprintf(stderr, "digest mismatch\n"), 1;
    // download_seconds includes building the client and the digest check; extract_seconds is the
    // rest of the total.
    const double downloaded = seconds_since(start);
    auto extracted = vm::extract_uv_exe(archive, uv_exe);
    if (!extracted) return std::fprintf(stderr, "%s\n", vm::platform::describe(extracted.error()).c_str()), 1;
    const double elapsed = seconds_since(start);
    PROCESS_MEMORY_COUNTERS after{};
    GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
    std::printf("download_seconds=%.3f extract_seconds=%.3f ", downloaded, elapsed - downloaded);
    std::printf("seconds=%.3f working_set_before_mb=%.1f peak_working_set_mb=%.1f private_before_mb=%.1f peak_private_mb=%.1f\n",
                elapsed, mb(before.WorkingSetSize), mb(after.PeakWorkingSetSize), mb(before.PagefileUsage),
                mb(after.PeakPagefileUsage));
    return 0;
}

// argv[2] is the program, argv[3] the working folder, and argv[4] onward are NAME=VALUE pairs; the
// child's command line is only the quoted program path.
int child(int argc, wchar_t** argv) {
    std::wstring program = argv[2];
    std::wstring line = L"\"" + program + L"\"";
    for (int i = 4; i < argc; ++i) {
        const std::wstring pair = argv[i];
        const auto eq = pair.find(L'=');
        // The variables are set in this process, and the child inherits them because
        // CreateProcessW is given no environment block of its own.
        SetEnvironmentVariableW(pair.substr(0, eq).c_str(), pair.substr(eq + 1).c_str());
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    // line.data() is passed as a writable buffer because CreateProcessW may modify the command
    // line it is given.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, argv[3], &si, &pi)) {
        const DWORD code = GetLastError();
        std::fprintf(stderr, "cannot start (error %lu)\n", code);
        return 1;
    }
    // Sample while it runs too: Wine may not keep the peak after the process ends.
    SIZE_T peak_ws = 0, peak_private = 0;
    // Polls every 5 ms until the process ends, keeping the largest peaks seen along the way.
    while (WaitForSingleObject(pi.hProcess, 5) == WAIT_TIMEOUT) {
        PROCESS_MEMORY_COUNTERS counters{};
        if (GetProcessMemoryInfo(pi.hProcess, &counters, sizeof counters)) {
            peak_ws = std::max(peak_ws, counters.PeakWorkingSetSize);
            peak_private = std::max(peak_private, counters.PeakPagefileUsage);
        }
    }
    const double elapsed = seconds_since(start);
    PROCESS_MEMORY_COUNTERS counters{};
    // A last reading after exit, in case the process's final peaks are still available.
    if (GetProcessMemoryInfo(pi.hProcess, &counters, sizeof counters)) {
        peak_ws = std::max(peak_ws, counters.PeakWorkingSetSize);
        peak_private = std::max(peak_private, counters.PeakPagefileUsage);
    }
    DWORD code = 0;
    // The child's exit code is printed for information only; this program returns 0 whenever the
    // child could be started.
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::printf("seconds=%.3f exit=%lu peak_working_set_mb=%.1f peak_private_mb=%.1f\n", elapsed, code, mb(peak_ws), mb(peak_private));
    return 0;
}

}  // namespace

// The cost of the digest alone: 20 MiB through BCrypt in 64 KiB pieces.
int hash_only() {
    // 320 pieces of 65,536 bytes make 20 MiB (20,971,520 bytes), all filled with one repeated byte
    // value.
    std::vector<std::byte> piece(65536, std::byte{0x5a});
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    auto hash = vm::platform::Sha256::create();
    // The loop stops at once if Sha256::create failed, and the results of update and finish_hex
    // are ignored because only the elapsed time is measured.
    for (int i = 0; i < 320 && hash; ++i) (void)hash->update(piece);
    if (hash) (void)hash->finish_hex();
    std::printf("sha256_20mib_seconds=%.3f\n", seconds_since(start));
    return 0;
}

int wmain(int argc, wchar_t** argv) {
    // Modes are matched on exact argument counts: inprocess needs exactly 6 and child at least 4;
    // "sha" takes no arguments and is not listed in the usage text.
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"sha") return hash_only();
    if (mode == L"inprocess" && argc == 6) return in_process(argv[2], argv[3], argv[4], argv[5]);
    if (mode == L"child" && argc >= 4) return child(argc, argv);
    std::fprintf(stderr, "usage: uv_download_bench inprocess <url> <archive> <uv.exe> <sha256> | child <exe> <folder> [NAME=VALUE...]\n");
    return 2;
}
