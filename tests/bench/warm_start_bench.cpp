// Side-by-side timings under Wine, from a Windows parent so that the Wine loader of the
// outermost process is not in the numbers:
//   warm <launcher> <baseline> <pythonw> <venv pythonw> <rounds>
//       a warm start of the launcher against start_and_wait.exe running the same
//       interpreter with the same arguments, alternating, best and median of each
//   hash <app dir> <rounds>
//       compute_source_hash over the folder (its files cached by the first round) against
//       the bare hash loop over the same bytes already in memory
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bootstrap/dependency_sync.h"
#include "bootstrap/source_stamp.h"
#include "platform/fs.h"
#include "start/command_line.h"

namespace {

using Clock = std::chrono::steady_clock;

double run_ms(const std::wstring& program, const std::vector<std::wstring>& args) {
    std::wstring line = vm::build_command_line(program, args);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const auto start = Clock::now();
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "cannot start %ls\n", program.c_str());
        std::exit(2);
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    const auto end = Clock::now();
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (code != 0) {
        std::fprintf(stderr, "%ls exited with %lu\n", program.c_str(), code);
        std::exit(2);
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

struct Stats {
    double best, median;
};
Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2]};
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"warm" && argc == 7) {
        const int rounds = _wtoi(argv[6]);
        SetEnvironmentVariableW(L"__PYVENV_LAUNCHER__", argv[5]);
        std::vector<double> launcher, baseline;
        for (int i = 0; i < rounds + 1; ++i) {
            const double l = run_ms(argv[2], {});
            const double b = run_ms(argv[3], {argv[4], L"-m", L"vellumorph_app", L"gui"});
            if (i == 0) continue;  // the first round warms the file cache
            launcher.push_back(l);
            baseline.push_back(b);
        }
        const Stats l = stats(launcher), b = stats(baseline);
        std::printf("warm start      launcher %.1f ms (best %.1f)   baseline %.1f ms (best %.1f)   ratio %.3fx (goal <= 1.10x)\n",
                    l.median, l.best, b.median, b.best, l.median / b.median);
        return 0;
    }
    if (mode == L"hash" && argc == 4) {
        const std::wstring dir = argv[2];
        const int rounds = _wtoi(argv[3]);
        std::string bytes;
        slurp(dir, bytes);
        std::vector<double> walk, loop;
        std::uint64_t sink = 0;
        for (int i = 0; i < rounds + 1; ++i) {
            auto t0 = Clock::now();
            auto h = vm::compute_source_hash(dir);
            auto t1 = Clock::now();
            vm::SourceHasher bare;
            bare.feed(std::string_view(bytes));
            auto t2 = Clock::now();
            if (!h) return 2;
            sink ^= *h ^ bare.value();
            if (i == 0) continue;
            walk.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            loop.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        }
        const Stats w = stats(walk), l = stats(loop);
        const double mib = bytes.size() / 1048576.0;
        std::printf("source hash     compute_source_hash %.1f ms (%.0f MiB/s)   bare loop %.1f ms (%.0f MiB/s)   ratio %.3fx (goal >= 0.9x)   [%llx]\n",
                    w.median, mib / (w.median / 1000), l.median, mib / (l.median / 1000), l.median / w.median,
                    static_cast<unsigned long long>(sink & 0xF));
        return 0;
    }
    std::fprintf(stderr, "usage: warm_start_bench warm|hash ...\n");
    return 2;
}
