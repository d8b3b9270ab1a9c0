// The pinned uv release: the version every start installs (a build setting) and the name of
// its Windows asset, which the download, the offline folder and the pack all name.
#pragma once

#include <string_view>

namespace vm {

std::string_view uv_version();  // "0.11.28"
inline constexpr std::string_view kUvAssetName = "uv-x86_64-pc-windows-msvc.zip";

}  // namespace vm
