// Side-by-side timings under Wine, from a Windows parent so that the Wine loader of the
// outermost process is not in the numbers (scripts/bench-warm-start.sh runs it):
//   warm <rounds> <baseline> {--app <label> <pythonw> <venv pythonw> <launcher>...}...
//       warm starts of each app's launchers against start_and_wait.exe running the same
//       interpreter with the same arguments, every app and program in turn within each
//       round, so that a machine whose load drifts affects every row alike; one table row
//       per app: medians, each launcher's ratio to the baseline and what it adds to it
//   index <label> <app dir> <rounds>
//       the sources' fingerprint of the folder read in full against the same taken from
//       its index (files cached by a first round); one table row of medians
//   hash <app dir> <rounds>
//       compute_source_hash over the folder against the bare hash loop over the same bytes
//       already in memory
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/file.h"
#include "platform/listing.h"
#include "sources/fingerprint.h"
#include "sources/source_stamp.h"
#include "start/command_line.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Every child writes into the null device: what a launcher prints costs it the same there,
// and the report stays readable.
HANDLE null_device() {
    static const HANDLE nul = [] {
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                           0, nullptr);
    }();
    return nul;
}

double run_ms(const std::wstring& program, const std::vector<std::wstring>& args) {
    std::wstring line = vm::build_command_line(program, args);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = null_device();
    PROCESS_INFORMATION pi{};
    const auto start = Clock::now();
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "cannot start %ls\n", program.c_str());
        std::exit(2);
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    const double ms = ms_since(start);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (code != 0) {
        std::fprintf(stderr, "%ls exited with %lu\n", program.c_str(), code);
        std::exit(2);
    }
    return ms;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Every file below `dir`, depth first; the bytes of all of them.
void slurp(const std::wstring& dir, std::string& out) {
    auto entries = vm::platform::list_directory(dir);
    if (!entries) return;
    for (const auto& e : *entries) {
        const std::wstring path = dir + L"\\" + e.name;
        if (e.is_directory) {
            slurp(path, out);
        } else if (auto bytes = vm::platform::read_file(path, std::size_t{1} << 30)) {
            out += *bytes;
        }
    }
}

struct App {
    std::string label;
    std::wstring pythonw, venv_pythonw;
    std::vector<std::wstring> launchers;
    std::vector<double> base;
    std::vector<std::vector<double>> times;
};

int warm_starts(int argc, wchar_t** argv) {
    const int rounds = _wtoi(argv[2]);
    const std::wstring baseline = argv[3];
    std::vector<App> apps;
    for (int i = 4; i < argc; ++i) {
        if (std::wstring_view(argv[i]) == L"--app" && i + 3 < argc) {
            apps.push_back({vm::to_utf8(argv[i + 1]), argv[i + 2], argv[i + 3], {}, {}, {}});
            i += 3;
        } else if (!apps.empty()) {
            apps.back().launchers.push_back(argv[i]);
        }
    }
    for (auto& app : apps) app.times.resize(app.launchers.size());
    for (int round = 0; round < rounds + 1; ++round) {
        for (auto& app : apps) {
            SetEnvironmentVariableW(L"__PYVENV_LAUNCHER__", app.venv_pythonw.c_str());
            const double b = run_ms(baseline, {app.pythonw, L"-m", L"vellumorph_app", L"gui"});
            std::vector<double> times;
            for (const auto& launcher : app.launchers) times.push_back(run_ms(launcher, {}));
            if (round == 0) continue;  // the first round warms the file cache
            app.base.push_back(b);
            for (std::size_t k = 0; k < times.size(); ++k) app.times[k].push_back(times[k]);
        }
    }
    for (const auto& app : apps) {
        const double b = median(app.base);
        std::printf("| %-19s |", app.label.c_str());
        for (const auto& t : app.times) std::printf(" %7.1f ms | %5.2fx | %+6.1f ms |", median(t), median(t) / b, median(t) - b);
        std::printf(" %7.1f ms |\n", b);
    }
    return 0;
}

int fingerprints(wchar_t** argv) {
    const std::string label = vm::to_utf8(argv[2]);
    const std::wstring dir = argv[3];
    const int rounds = _wtoi(argv[4]);
    const std::wstring index_file = dir + L".bench-index";
    std::vector<double> full, indexed;
    bool all_from_index = true;
    for (int i = 0; i < rounds + 1; ++i) {
        auto t0 = Clock::now();
        const auto whole = vm::compute_source_hash(dir);
        const double f = ms_since(t0);
        t0 = Clock::now();
        const auto quick = vm::fingerprint_sources(dir, index_file);
        const double q = ms_since(t0);
        if (!whole || !quick || whole.value() != quick->hash) {
            std::fprintf(stderr, "the fingerprints differ\n");
            return 2;
        }
        if (i == 0) continue;  // writes the index, and caches the files
        all_from_index = all_from_index && quick->from_index;
        full.push_back(f);
        indexed.push_back(q);
    }
    std::printf("| %-19s | %8.2f ms | %8.2f ms | %6.1fx |%s\n", label.c_str(), median(full), median(indexed),
                median(full) / median(indexed), all_from_index ? "" : " (index not always taken)");
    return 0;
}

int hash_loop(wchar_t** argv) {
    const std::wstring dir = argv[2];
    const int rounds = _wtoi(argv[3]);
    std::string bytes;
    slurp(dir, bytes);
    std::vector<double> walk, loop;
    std::uint64_t sink = 0;
    for (int i = 0; i < rounds + 1; ++i) {
        auto t0 = Clock::now();
        auto h = vm::compute_source_hash(dir);
        const double w = ms_since(t0);
        t0 = Clock::now();
        vm::SourceHasher bare;
        bare.feed(std::string_view(bytes));
        const double l = ms_since(t0);
        if (!h) return 2;
        sink ^= *h ^ bare.value();
        if (i == 0) continue;
        walk.push_back(w);
        loop.push_back(l);
    }
    const double mib = bytes.size() / 1048576.0;
    std::printf("compute_source_hash %.1f ms (%.0f MiB/s)   bare loop %.1f ms (%.0f MiB/s)   ratio %.3fx (goal >= 0.9x)   [%llx]\n",
                median(walk), mib / (median(walk) / 1000), median(loop), mib / (median(loop) / 1000),
                median(loop) / median(walk), static_cast<unsigned long long>(sink & 0xF));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"warm" && argc >= 5) return warm_starts(argc, argv);
    if (mode == L"index" && argc == 5) return fingerprints(argv);
    if (mode == L"hash" && argc == 4) return hash_loop(argv);
    std::fprintf(stderr, "usage: warm_start_bench warm|index|hash ...\n");
    return 2;
}
