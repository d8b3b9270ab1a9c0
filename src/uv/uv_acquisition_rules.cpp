#include "uv/uv_acquisition_rules.h"

#include <algorithm>

#include "base/text.h"

namespace vm {

std::vector<std::string_view> uv_download_bases(const EditionProfile& chosen, const EditionProfile& other) {
    std::vector<std::string_view> bases;
    for (const EditionProfile* profile : {&chosen, &other}) {
        for (const std::string& base : profile->uv_mirrors) {
            if (std::find(bases.begin(), bases.end(), base) == bases.end()) bases.push_back(base);
        }
    }
    return bases;
}

std::string uv_download_url(std::string_view base) {
    while (base.ends_with('/')) base.remove_suffix(1);
    return std::string(base) + "/" + std::string(kUvVersion) + "/" + std::string(kUvAssetName);
}

bool digest_matches(std::string_view pinned_hex, std::string_view actual_hex) {
    return ascii_lower(pinned_hex) == ascii_lower(actual_hex);
}

std::string digest_mismatch_message(std::string_view pinned_hex, std::string_view actual_hex) {
    return fill("uv 压缩包校验失败：SHA-256 应为 {}，实际为 {}", {ascii_lower(pinned_hex), ascii_lower(actual_hex)});
}

}  // namespace vm
