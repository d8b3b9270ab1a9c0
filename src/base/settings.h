// The build settings of this launcher: hosts behind the edition profiles, the digest of the
// pinned uv archive, and the app it serves. Each launcher executable links exactly one
// definition.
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
    // The app and the releases it pins.
    std::string_view app_name;        // the display name: "[<name>]" before every line
    std::string_view app_folder;      // apps\<folder> and .kestrune\<folder>
    std::string_view app_module;      // run with "python -m"
    std::string_view python_version;  // "3.X" or "3.X.Y"
    std::string_view uv_version;      // the uv release downloaded and packed
};

const BuildSettings& build_settings();

}  // namespace vm
