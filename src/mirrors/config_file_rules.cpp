#include "mirrors/config_file_rules.h"

#include <algorithm>
#include <utility>

#include "base/path_form.h"
#include "base/text.h"
#include "mirrors/edition.h"

namespace vm {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Lines end at a line feed; a carriage return right before it belongs to the ending. Text
// after the last line feed is a line of its own when it is not empty.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The value of an assignment: the first quoted text (double quotes looked for before single
// ones, an unclosed quote running to the end), else the bare text before a comment.
std::string_view extract_value(std::string_view v) {
    for (const char quote : {'"', '\''}) {
        const auto open = v.find(quote);
        if (open == std::string_view::npos) continue;
        std::string_view rest = v.substr(open + 1);
        return rest.substr(0, rest.find(quote));
    }
    return trim_white_space(v.substr(0, v.find('#')));
}

// The text after `=` of the first line whose key is exactly `key`, if there is one.
std::optional<std::string_view> first_assignment(std::string_view text, std::string_view key) {
    for (std::string_view line : split_lines(text)) {
        line = trim_white_space(line);
        if (line.empty() || line.starts_with('#')) continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        if (trim_white_space(line.substr(0, eq)) != key) continue;
        return trim_white_space(line.substr(eq + 1));
    }
    return std::nullopt;
}

// The file's text as the reader sees it: BOM dropped, invalid UTF-8 replaced.
std::string text_of(std::string_view content) {
    if (content.starts_with(kBom)) content.remove_prefix(kBom.size());
    return utf8_lossy(content);
}

bool starts_with_scheme(std::string_view value, std::string_view scheme) {
    return value.size() >= scheme.size() && ascii_lower(value.substr(0, scheme.size())) == scheme;
}

// A host that a URL names, with its port in digits only if it has one; an IPv6 host stands
// in brackets.
bool acceptable_host(std::string_view authority) {
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view port;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        port = authority.substr(close + 1);
        if (!port.empty() && !port.starts_with(':')) return false;
    } else {
        const auto colon = authority.find(':');
        if (colon == 0) return false;
        if (colon != std::string_view::npos) port = authority.substr(colon);
        if (authority.empty()) return false;
    }
    if (port.empty()) return true;
    port.remove_prefix(1);
    return !port.empty() && port.size() <= 5 && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           std::stoul(std::string(port)) <= 65535;
}

// A full path of a folder, of a drive or a share: the form that means the same folder
// whatever the current one is.
bool acceptable_folder(std::wstring_view path) {
    if (path.empty() || !is_valid_utf16(path)) return false;
    const PathForm form = read_path_form(path);
    if (form.prefix == PathPrefix::Device) return false;
    if (form.root == PathRoot::Drive) return true;
    return form.root == PathRoot::Share && !form.server.empty() && form.rest.size() > 1;
}

// The value of `key` when the file assigns it: the warning's text when it is malformed.
struct KeyValue {
    std::optional<std::string> value;
    bool malformed = false;
};

KeyValue value_of(std::string_view text, std::string_view key) {
    const auto assignment = first_assignment(text, key);
    if (!assignment) return {};
    std::string value(trim_white_space(extract_value(*assignment)));
    if (value.empty()) return {std::nullopt, true};
    return {std::move(value), false};
}

}  // namespace

ConfigEdition parse_config_edition(std::string_view content, std::string_view file) {
    std::string text = text_of(content);
    const auto assignment = first_assignment(text, "net");
    if (!assignment) return {};
    const ParsedEdition parsed = parse_edition(extract_value(*assignment));
    if (parsed.edition) return {parsed.edition, std::nullopt, true};
    if (parsed.normalized == "auto") return {std::nullopt, std::nullopt, true};
    return {std::nullopt, fill("警告: {} 中 net 值无法识别: {}", {file, parsed.normalized}), true};
}

bool acceptable_url(std::string_view value, bool file_allowed) {
    const bool control_or_space = std::any_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
    if (control_or_space || !is_valid_utf8(value)) return false;
    if (file_allowed && starts_with_scheme(value, "file://")) return value.size() > 7;
    if (!starts_with_scheme(value, "https://")) return false;
    const std::string_view rest = value.substr(8);
    return acceptable_host(rest.substr(0, rest.find_first_of("/?#")));
}

ConfigSourcesRead parse_config_sources(std::string_view content, std::string_view file) {
    std::string text = text_of(content);
    ConfigSourcesRead read;
    const auto warn = [&](std::string_view key, std::string_view accepted) {
        // The value itself is not quoted: a malformed URL may still hold a secret.
        read.warnings.push_back(fill("警告: {} 中 {} 值无法使用（{}），已忽略", {file, key, accepted}));
    };
    struct UrlKey {
        std::string_view key;
        std::optional<std::string> ConfiguredSources::*field;
        bool file_allowed;
        std::string_view accepted;
    };
    const UrlKey url_keys[] = {
        {"uv_mirror", &ConfiguredSources::uv_mirror, false, "只接受 https:// 地址"},
        {"python_mirror", &ConfiguredSources::python_mirror, true, "只接受 https:// 或 file:// 地址"},
        {"index", &ConfiguredSources::index, true, "只接受 https:// 或 file:// 地址"},
    };
    for (const auto& k : url_keys) {
        KeyValue found = value_of(text, k.key);
        if (found.value && acceptable_url(*found.value, k.file_allowed)) {
            read.sources.*k.field = std::move(found.value);
        } else if (found.value || found.malformed) {
            warn(k.key, k.accepted);
        }
        if (found.value) wipe(*found.value);
    }
    if (KeyValue found = value_of(text, "offline"); found.value || found.malformed) {
        std::wstring folder = found.value ? to_utf16(*found.value) : std::wstring();
        if (acceptable_folder(folder)) {
            read.sources.offline = std::move(folder);
        } else {
            warn("offline", "需要文件夹的完整路径，例如 \\\\server\\share\\kestrune-offline");
        }
    }
    if (read.sources.any()) read.sources.files.emplace_back(file);
    wipe(text);
    return read;
}

ConfiguredSources merged_sources(ConfiguredSources machine, ConfiguredSources beside_exe) {
    ConfiguredSources out = std::move(machine);
    bool exe_used = false;
    const auto take = [&exe_used](auto& into, auto& from) {
        if (!into && from) {
            into = std::move(from);
            exe_used = true;
        }
    };
    take(out.uv_mirror, beside_exe.uv_mirror);
    take(out.python_mirror, beside_exe.python_mirror);
    take(out.index, beside_exe.index);
    take(out.offline, beside_exe.offline);
    if (exe_used) out.files.insert(out.files.end(), beside_exe.files.begin(), beside_exe.files.end());
    return out;
}

}  // namespace vm
