// What the locked install decides without the system: the lock's name, what uv's output says
// about a lock that it refused, and whether the offline folder's lock was made from the app's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vm {

// The app's lock (PEP 751) in AppDir. With it, the install takes exactly what it lists.
inline constexpr std::wstring_view kLockFile = L"pylock.toml";
inline constexpr std::string_view kLockFileShown = "pylock.toml";
// In the offline folder's wheels\: the same lock with every file at hand, and the SHA-256 of
// the app's lock it was made from ("<64 hex digits>  pylock.toml", as sha256sum writes it).
inline constexpr std::wstring_view kOfflineLockFile = L"pylock.toml";
inline constexpr std::wstring_view kOfflineLockSource = L"pylock.toml.sha256";

// The reason, as a line for the user, when uv's output (`uv pip sync --require-hashes` of a
// lock, as uv 0.11.28 reports it) says that the lock itself refused the install: a file
// whose hash differs from the lock's ("Hash mismatch for `<name>==<version>`"), an entry
// without a hash for the file it would install ("... all requirements must have a hash, but
// none were provided for: <name>"), a lock uv cannot read ("Not a valid `pylock.toml`
// file"). Nothing for any other failure, which may be the network's. Colour codes and line
// breaks inside the message are passed over.
std::optional<std::string> lock_refusal(std::string_view uv_output);

// Whether the offline folder's record of its source names the lock whose SHA-256 is `digest`
// (lower-case hex).
bool offline_lock_matches(std::string_view recorded, std::string_view digest);

}  // namespace vm
