// What a distributor may ship beside the exe for machines without a network: the folder
// "kestrune-offline" with the uv release archive, an interpreter mirror tree and wheels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vm {

inline constexpr std::wstring_view kOfflineFolderName = L"kestrune-offline";
// How the folder is named in messages.
inline constexpr std::string_view kOfflineFolderShown = "kestrune-offline";
// The parts of the folder; each may be missing, and what is missing comes from the network.
inline constexpr std::wstring_view kOfflinePythonFolder = L"python";  // <release tag>\<file name>, as uv asks a mirror
inline constexpr std::wstring_view kOfflineWheelsFolder = L"wheels";
// In python\: the one build the pack took, as a downloads list that uv reads instead of its own.
inline constexpr std::wstring_view kOfflinePythonDownloads = L"python-downloads.json";

// The file URL of a local folder, as uv takes an interpreter mirror: "C:\My Apps" and
// "\\?\C:\My Apps" give "file:///C:/My%20Apps", "\\server\share\x" and "\\?\UNC\server\share\x"
// give "file://server/share/x". Every UTF-8 byte outside RFC 3986's unreserved characters,
// the separators and a drive's colon is percent-encoded, so that spaces, "#", "%", "?" and
// any script survive uv's reading of it. Nothing for a path that no file URL names: a
// relative one, a device or volume path, one that is not valid UTF-16, and one that uv would
// read back as another folder: a server name outside ASCII (uv makes an IDNA name of it) or
// a verbatim component ending in a dot or a space (the plain form drops it).
std::optional<std::string> file_url(std::wstring_view folder);

// The lines of a step that tries the offline folder first, each naming the folder:
// "使用离线目录 kestrune-offline <action> ..." before the attempt, and after a failed one
// "<action>失败（离线目录 kestrune-offline，退出码 <code>），改用网络 ..." for a uv command, or
// "<action>失败（离线目录 kestrune-offline），改用网络: <reason>" for the uv archive.
// `folder` is how the folder is named: kOfflineFolderShown beside the exe, else its path.
std::string offline_attempt_text(std::string_view action, std::string_view folder = kOfflineFolderShown);
std::string offline_exit_text(std::string_view action, std::uint32_t exit_code, std::string_view folder = kOfflineFolderShown);
std::string offline_failure_text(std::string_view action, std::string_view reason, std::string_view folder = kOfflineFolderShown);

// The line of a part of the folder that uv cannot be pointed at: "离线目录 kestrune-offline 的
// <part> 不能交给 uv（uv 会把 <path> 读成另一个位置），改用网络 ...".
std::string offline_unreachable_text(std::string_view part, std::string_view shown_path,
                                     std::string_view folder = kOfflineFolderShown);

}  // namespace vm
