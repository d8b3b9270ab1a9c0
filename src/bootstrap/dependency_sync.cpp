#include "bootstrap/dependency_sync.h"

#include <memory>

#include "base/text.h"
#include "bootstrap/source_stamp.h"
#include "bootstrap/uv_settings.h"
#include "mirrors/network_step.h"
#include "platform/fs.h"
#include "start/output.h"

namespace vm {
namespace {

// Files up to this size are read in one piece and need no separate size query, which costs
// as much as the read itself for small files; larger ones stream through the same buffer.
constexpr std::size_t kReadBuffer = 1024 * 1024;

std::optional<std::vector<ListedEntry>> list_folder(const std::wstring& folder) {
    auto entries = platform::list_directory(folder);
    if (!entries) return std::nullopt;
    std::vector<ListedEntry> listed;
    listed.reserve(entries->size());
    for (auto& entry : *entries) {
        listed.push_back({std::move(entry.name), counts_as_folder(entry.is_directory, entry.is_name_surrogate)});
    }
    return listed;
}

// Fills as much of `buffer` as the file has; the count read, which is less than the
// buffer's size only at the end of the file.
Result<std::size_t> fill_buffer(platform::File& file, std::span<std::byte> buffer) {
    std::size_t total = 0;
    while (total < buffer.size()) {
        auto got = file.read(buffer.subspan(total));
        if (!got) return pass(got);
        if (*got == 0) break;
        total += *got;
    }
    return total;
}

// Feeds one file through the shared buffer: the header with its length, then its bytes.
Result<void> feed_file(SourceHasher& hasher, const std::wstring& path, const std::string& key, std::span<std::byte> buffer) {
    auto file = platform::File::open_read(path);
    if (!file) return pass(file);
    auto first = fill_buffer(*file, buffer);
    if (!first) return pass(first);
    if (*first < buffer.size()) {
        // The whole file is in the buffer: its length is what was read.
        hasher.feed_file_header(key, *first);
        hasher.feed(buffer.first(*first));
        return {};
    }
    auto size = file->size();
    if (!size) return pass(size);
    hasher.feed_file_header(key, *size);
    hasher.feed(buffer);
    for (;;) {
        auto got = fill_buffer(*file, buffer);
        if (!got) return pass(got);
        hasher.feed(buffer.first(*got));
        if (*got < buffer.size()) return {};
    }
}

}  // namespace

Result<std::uint64_t> compute_source_hash(const std::wstring& app_dir) {
    SourceHasher hasher;
    const auto buffer = std::make_unique_for_overwrite<std::byte[]>(kReadBuffer);
    for (const auto& file : collect_source_files(app_dir, list_folder)) {
        const std::wstring path = join(app_dir, file.relative);
        if (auto fed = feed_file(hasher, path, file.key, std::span(buffer.get(), kReadBuffer)); !fed) {
            return pass(fed, fill("读取 {} 失败", {shown(path)}));
        }
    }
    return hasher.value();
}

namespace {

// Whether the stamp file holds exactly `stamp`. Read only as far as the stamp reaches, and a
// byte more: a longer file simply differs, however large it is. Missing, unreadable or not
// UTF-8 counts as empty.
bool stamp_is(const std::wstring& stamp_file, const std::string& stamp) {
    auto stored = platform::read_file(stamp_file, stamp.size() + 1);
    const std::string previous = stored && is_valid_utf8(*stored) ? *stored : std::string();
    return previous == stamp;
}

}  // namespace

Result<void> sync_dependencies(const LauncherContext& context, PreparationLock& preparation) {
    auto hash = compute_source_hash(context.app_dir);
    if (!hash) return pass(hash);
    const std::string stamp = stamp_text(context.app_dir, *hash);
    const std::wstring stamp_file = join(context.venv_dir, L"app.stamp");
    if (stamp_is(stamp_file, stamp)) return {};
    preparation.hold();
    if (stamp_is(stamp_file, stamp)) return {};

    print_line("正在安装依赖（首次运行或 app 源码变化）...");
    const auto build = [&context](const EditionProfile& profile) {
        return uv_command(context, profile, {L"pip", L"install", L"--python", context.venv_python, context.app_dir});
    };
    if (auto installed = run_network_step("安装依赖", build, context.profiles); !installed) return pass(installed);

    // Written only now, so a failed install is tried again at the next start; flushed and
    // renamed into place, so that a crash cannot leave a stamp the next start would trust.
    if (auto written = platform::replace_file(stamp_file, stamp); !written) return pass(written);
    print_line("依赖安装完成");
    return {};
}

}  // namespace vm
