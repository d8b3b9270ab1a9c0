/*
 * Pure rules for the uv download: the text of the version record, the order of mirror bases, the
 * asset URL and the digest comparison.
 */
#include "uv/uv_acquisition_rules.h"

#include <algorithm>

#include "base/text.h"

namespace vm {

std::string uv_version_record(std::string_view version) { return std::string(version) + "\n"; }

std::string recorded_uv_version(const std::optional<std::string>& record) {
    // No record file at all means an install from before records were kept, which is taken to be
    // that pinned release.
    if (!record) return std::string(kUvVersionBeforeRecords);
    const std::string_view version = trim_white_space(*record);
    for (const char c : version) {
        // Any character other than a digit or a dot marks the record as damaged, and a record that
        // is only white space also comes out empty.
        if (c != '.' && (c < '0' || c > '9')) return {};
    }
    return std::string(version);
}

std::vector<std::string_view> uv_download_bases(const EditionProfile& chosen, const EditionProfile& other) {
    std::vector<std::string_view> bases;
    for (const EditionProfile* profile : {&chosen, &other}) {
        for (const std::string& base : profile->uv_mirrors) {
            // The linear lookup keeps first-seen order, so a base listed in both profiles keeps
            // the chosen profile's place.
            if (std::find(bases.begin(), bases.end(), base) == bases.end()) bases.push_back(base);
        }
    }
    return bases;
}

std::string uv_download_url(std::string_view base) {
    while (base.ends_with('/')) base.remove_suffix(1);
    return std::string(base) + "/" + std::string(uv_version()) + "/" + std::string(kUvAssetName);
}

bool digest_matches(std::string_view pinned_hex, std::string_view actual_hex) {
    return ascii_lower(pinned_hex) == ascii_lower(actual_hex);
}

std::string digest_mismatch_message(std::string_view pinned_hex, std::string_view actual_hex) {
    return fill("uv 压缩包校验失败：SHA-256 应为 {}，实际为 {}", {ascii_lower(pinned_hex), ascii_lower(actual_hex)});
}

}  // namespace vm
