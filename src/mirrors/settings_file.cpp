#include "mirrors/settings_file.h"

#include "platform/file.h"

namespace vm {

std::optional<std::string> read_settings_file(const std::wstring& path) {
    // One byte more than the limit tells an oversized file from one of exactly the limit.
    auto content = platform::read_file(path, kSettingsFileLimit + 1);
    if (!content || content->size() > kSettingsFileLimit) return std::nullopt;
    return std::move(*content);
}

}  // namespace vm
