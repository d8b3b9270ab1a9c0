#include "uv/uv_extract.h"

#include <cstddef>
#include <vector>

#include "platform/file.h"
#include "platform/temporaries.h"
#include "uv/uv_extract_rules.h"
#include "zip/zip_file_source.h"
#include "zip/zip_reader.h"

namespace vm {
namespace {

constexpr std::size_t kCopyBuffer = 64 * 1024;

// Streams the entry into the temporary file, then moves it over the destination. Whatever
// fails, the temporary file does not outlive this call.
Result<void> copy_entry(ZipEntryReader& entry, const std::wstring& destination) {
    const std::wstring partial = partial_name(destination);
    auto copied = [&]() -> Result<void> {
        auto out = platform::File::create(partial);
        if (!out) return pass(out);
        std::vector<std::byte> buffer(kCopyBuffer);
        for (;;) {
            auto got = entry.read(buffer);
            if (!got) return pass(got);
            if (*got == 0) break;
            if (auto put = out->write(std::span(buffer).first(*got)); !put) return put;
        }
        // On the disk before it gets the name that later starts trust.
        if (auto flushed = out->flush(); !flushed) return flushed;
        if (auto closed = out->close(); !closed) return closed;
        return platform::rename_replace(partial, destination);
    }();
    if (!copied) (void)platform::remove_file(partial);
    return copied;
}

Result<void> extract(ZipSource& source, const std::wstring& destination) {
    auto archive = ZipArchive::open(source);
    if (!archive) return pass(archive);
    for (std::size_t i = 0; i < archive->entry_count(); ++i) {
        // Every entry is opened, also those that are not the tool: an entry that cannot be
        // opened ends the extraction.
        auto entry = archive->open_entry(i);
        if (!entry) return pass(entry);
        if (names_uv_exe(entry->info().name)) return copy_entry(*entry, destination);
    }
    return fail("zip 中未找到 uv.exe");
}

}  // namespace

std::wstring partial_name(const std::wstring& destination) { return platform::temporary_name(destination, L"partial"); }

Result<void> extract_uv_exe(const std::wstring& archive, const std::wstring& destination) {
    auto source = FileSource::open(archive);
    if (!source) return pass(source, "解压 uv 失败");
    return extract_uv_exe(*source, destination);
}

Result<void> extract_uv_exe(ZipSource& archive, const std::wstring& destination) {
    auto extracted = extract(archive, destination);
    if (!extracted) return pass(extracted, "解压 uv 失败");
    return {};
}

}  // namespace vm
