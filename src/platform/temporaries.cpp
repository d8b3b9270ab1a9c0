/*
 * Makes per-process temporary names beside a target path and sweeps folders for the ones whose
 * process has exited. temporary_name() puts "." and the process id and "." and an ending after the
 * path, and temporary_owner() reads the id back from the last two dots. process_runs() decides
 * whether that id still names a live process, and the two sweeps delete a file or a folder only
 * when it does not. A listing that fails ends a sweep quietly, and failed removals are ignored, so
 * a sweep never fails a start.
 */
#include "platform/temporaries.h"

#include "base/text.h"
#include "platform/file.h"
#include "platform/handles.h"
#include "platform/listing.h"
#include "platform/paths.h"

#include <cstdint>
#include <optional>

namespace vm::platform {
namespace {

// The process id inside a name that temporary_name() made: "<name>.<digits>.<ending>".
std::optional<DWORD> temporary_owner(std::wstring_view name) {
    const auto last = name.rfind(L'.');
    // The check that last is not 0 keeps last - 1 from wrapping below zero.
    if (last == std::wstring_view::npos || last == 0) return std::nullopt;
    const auto before = name.rfind(L'.', last - 1);
    if (before == std::wstring_view::npos) return std::nullopt;
    // For "net.edition.4312.tmp", last is the dot before "tmp" and before is the dot before
    // "4312", so digits is "4312". For "net.edition.tmp", digits is "edition", which the loop
    // rejects.
    const std::wstring_view digits = name.substr(before + 1, last - before - 1);
    // Eleven or more digits cannot fit a DWORD, and the cap also keeps the 64-bit sum from
    // overflowing.
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    std::uint64_t id = 0;
    for (const wchar_t c : digits) {
        if (c < L'0' || c > L'9') return std::nullopt;
        id = id * 10 + static_cast<std::uint64_t>(c - L'0');
    }
    // Catches the ten-digit values above 4294967295.
    if (id > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<DWORD>(id);
}

bool process_runs(DWORD id) {
    // A name this process made is never swept.
    if (id == GetCurrentProcessId()) return true;
    KernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, id));
    if (!process) {
        // No such process; one that exists but is not ours to open still runs.
        return GetLastError() != ERROR_INVALID_PARAMETER;
    }
    // A process that has exited is signalled, so only WAIT_TIMEOUT from a zero wait means it still
    // runs.
    return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

}  // namespace

std::wstring temporary_name(const std::wstring& path, std::wstring_view ending) {
    std::wstring name = path;
    name += L'.';
    name += std::to_wstring(GetCurrentProcessId());
    name += L'.';
    name += ending;
    return name;
}

void remove_leftover_temporaries(const std::wstring& folder) {
    auto entries = list_directory(folder);
    if (!entries) return;
    for (const auto& entry : *entries) {
        if (entry.is_directory) continue;
        const auto owner = temporary_owner(entry.name);
        // A file that cannot be removed now stays for a later sweep.
        if (owner && !process_runs(*owner)) (void)remove_file(join(folder, entry.name));
    }
}

void remove_leftover_folders(const std::wstring& folder, std::wstring_view ending) {
    auto entries = list_directory(folder);
    if (!entries) return;
    for (const auto& entry : *entries) {
        // Links and other name surrogates are neither removed nor entered.
        if (!entry.is_directory || entry.is_name_surrogate) continue;
        const std::wstring_view name = entry.name;
        // The ending must follow a dot. With "old", "venv.4312.old" matches but "venv.4312.bold"
        // does not. The size test keeps the index in range.
        if (name.size() <= ending.size() || !name.ends_with(ending) || name[name.size() - ending.size() - 1] != L'.') continue;
        const auto owner = temporary_owner(name);
        if (owner && !process_runs(*owner)) (void)remove_tree(join(folder, entry.name));
    }
}

}  // namespace vm::platform
