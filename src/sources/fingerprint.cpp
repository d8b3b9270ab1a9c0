#include "sources/fingerprint.h"

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/text.h"
#include "platform/file.h"
#include "platform/listing.h"
#include "platform/paths.h"
#include "sources/source_stamp.h"

namespace vm {
namespace {

// Files up to this size are read in one piece and need no separate size query, which costs
// as much as the read itself for small files; larger ones stream through the same buffer.
constexpr std::size_t kReadBuffer = 1024 * 1024;

// One listing per folder, with the sizes and times the index is compared with.
std::optional<std::vector<ListedEntry>> list_folder(const std::wstring& folder) {
    auto entries = platform::list_directory_details(folder);
    if (!entries) return std::nullopt;
    std::vector<ListedEntry> listed;
    listed.reserve(entries->size());
    for (auto& entry : *entries) {
        listed.push_back({std::move(entry.name), counts_as_folder(entry.is_directory, entry.is_name_surrogate),
                          {entry.size, entry.last_write_time, entry.change_time, entry.is_reparse_point}});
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

// What reading one file showed beyond its bytes.
struct FedFile {
    bool as_listed = true;  // the header's length, the bytes fed and the listed size agree
    bool linked = false;    // the file has another name, maybe in another folder
};

// Feeds one file through the shared buffer: the header with its length, then its bytes. The
// lengths differ only for a file that changed while it was listed and read.
Result<FedFile> feed_file(SourceHasher& hasher, const std::wstring& path, const SourceFile& source, std::span<std::byte> buffer) {
    auto file = platform::File::open_read(path);
    if (!file) return pass(file);
    // A file system that cannot tell the count counts as one that may hide a second name.
    const auto links = file->link_count();
    FedFile fed{.linked = !links || *links > 1};
    auto first = fill_buffer(*file, buffer);
    if (!first) return pass(first);
    if (*first < buffer.size()) {
        // The whole file is in the buffer: its length is what was read.
        hasher.feed_file_header(source.key, *first);
        hasher.feed(buffer.first(*first));
        fed.as_listed = *first == source.facts.size;
        return fed;
    }
    auto size = file->size();
    if (!size) return pass(size);
    hasher.feed_file_header(source.key, *size);
    hasher.feed(buffer);
    std::uint64_t total = buffer.size();
    for (;;) {
        auto got = fill_buffer(*file, buffer);
        if (!got) return pass(got);
        hasher.feed(buffer.first(*got));
        total += *got;
        if (*got < buffer.size()) {
            fed.as_listed = total == *size && total == source.facts.size;
            return fed;
        }
    }
}

struct FullHash {
    std::uint64_t hash = 0;
    bool as_listed = true;  // every file read as the listing showed it
    bool linked = false;    // a file has another name
};

Result<FullHash> hash_files(const std::wstring& app_dir, const std::vector<SourceFile>& files) {
    SourceHasher hasher;
    FullHash out;
    const auto buffer = std::make_unique_for_overwrite<std::byte[]>(kReadBuffer);
    for (const auto& file : files) {
        const std::wstring path = join(app_dir, file.relative);
        auto fed = feed_file(hasher, path, file, std::span(buffer.get(), kReadBuffer));
        if (!fed) return pass(fed, fill("读取 {} 失败", {shown(path)}));
        out.as_listed = out.as_listed && fed->as_listed;
        out.linked = out.linked || fed->linked;
    }
    out.hash = hasher.value();
    return out;
}

// Ticks of 100 ns since `start`, the unit of file times, rounded up.
std::uint64_t ticks_since(std::chrono::steady_clock::time_point start) {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    const auto elapsed = std::chrono::ceil<Ticks>(std::chrono::steady_clock::now() - start);
    return static_cast<std::uint64_t>(elapsed.count());
}

// Replaces the index (a temporary file of this process, flushed, then renamed over it). A
// failure is no failure of the start: the next one fingerprints in full again.
void write_source_index(const std::wstring& file, const SourceIndex& index) {
    const std::string bytes = index_bytes(index);
    if (bytes.size() > kSourceIndexLimit) return;
    (void)platform::replace_file(file, bytes);
}

// A failure leaves the index, and it is read as before.
void remove_source_index(const std::wstring& file) { (void)platform::remove_file(file); }

}  // namespace

Result<SourceFingerprint> fingerprint_sources(const std::wstring& app_dir, const std::wstring& index_file) {
    const auto started = std::chrono::steady_clock::now();
    const std::vector<SourceFile> files = collect_source_files(app_dir, list_folder);
    // Sources on another machine are never indexed: what its file system reports in a
    // listing is not ours to vouch for.
    const bool indexed = !platform::on_remote_volume(app_dir);
    const std::optional<StoredIndex> stored = indexed ? read_source_index(index_file) : std::nullopt;
    if (stored) {
        if (const auto hash = vouched_hash(*stored, app_dir, files)) return SourceFingerprint{*hash, true};
    }
    auto full = hash_files(app_dir, files);
    if (!full) return pass(full);
    if (!indexed) return SourceFingerprint{full->hash, false};
    if (full->linked) {
        // A change made through another name of a file leaves this folder's entry of it (its
        // size and times) as it was: no listing vouches for it, and no index is kept while
        // such a file is among the sources.
        if (stored) remove_source_index(index_file);
        return SourceFingerprint{full->hash, false};
    }
    // The index must hold the files as they were read: one that changed meanwhile is left
    // for the next start to fingerprint again.
    if (full->as_listed) {
        SourceIndex fresh = index_of(app_dir, full->hash, 0, files);
        if (worth_writing(fresh, stored)) {
            // The index file gets its time a few milliseconds later, far inside one time step.
            fresh.span = ticks_since(started);
            write_source_index(index_file, fresh);
        }
    }
    return SourceFingerprint{full->hash, false};
}

Result<std::uint64_t> compute_source_hash(const std::wstring& app_dir) {
    auto full = hash_files(app_dir, collect_source_files(app_dir, list_folder));
    if (!full) return pass(full);
    return full->hash;
}

std::wstring source_index_file(const std::wstring& venv_dir) { return join(venv_dir, kSourceIndexFileName); }

std::optional<StoredIndex> read_source_index(const std::wstring& file) {
    // One byte more than the limit tells an oversized file from one of exactly the limit.
    auto read = platform::read_file_and_time(file, kSourceIndexLimit + 1);
    if (!read || read->bytes.size() > kSourceIndexLimit) return std::nullopt;
    auto index = parse_index(read->bytes);
    if (!index) return std::nullopt;
    return StoredIndex{std::move(*index), read->last_write_time};
}

}  // namespace vm
