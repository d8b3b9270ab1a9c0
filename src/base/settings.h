// The build settings of this launcher: hosts behind the edition profiles and the digest of
// the pinned uv archive. Each launcher executable links exactly one definition.
#pragma once

#include <string_view>

namespace vm {

struct BuildSettings {
    std::string_view code_hosting_host;
    std::string_view download_proxy_a_host;
    std::string_view download_proxy_b_host;
    std::string_view domestic_index_host;
    std::string_view public_index_host;
    std::string_view uv_archive_sha256;
};

const BuildSettings& build_settings();

}  // namespace vm
