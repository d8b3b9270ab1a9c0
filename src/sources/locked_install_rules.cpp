/*
 * Turns the output of a refused locked sync into a line for the user, and checks the offline
 * folder's recorded digest against the app's lock. The output is first stripped of colour
 * sequences. It is then searched for a fixed series of uv phrases in order, each giving the
 * package name found just after it. A phrase whose name cannot be found lets the search go on to
 * the next phrase.
 */
#include "sources/locked_install_rules.h"

#include "base/text.h"

namespace vm {
namespace {

// uv's output as text to search: colour sequences (ESC [ ... letter) taken out.
std::string plain(std::string_view output) {
    std::string text;
    text.reserve(output.size());
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (output[i] == '\x1b' && i + 1 < output.size() && output[i + 1] == '[') {
            // Passes over ESC and '[', then the parameters up to the final letter; the loop's own
            // increment after continue steps past that letter, so ESC [1m followed by foo gives
            // foo.
            i += 2;
            while (i < output.size() && !((output[i] >= 'A' && output[i] <= 'Z') || (output[i] >= 'a' && output[i] <= 'z'))) ++i;
            continue;
        }
        text += output[i];
    }
    return text;
}

// The name between the first pair of backticks after `at`.
std::optional<std::string> quoted_after(std::string_view text, std::size_t at) {
    const auto open = text.find('`', at);
    if (open == std::string_view::npos) return std::nullopt;
    const auto close = text.find('`', open + 1);
    // Empty backticks give nothing, so the caller goes on to the next phrase.
    if (close == std::string_view::npos || close == open + 1) return std::nullopt;
    return std::string(text.substr(open + 1, close - open - 1));
}

// The word after `at`, past spaces and line breaks.
std::optional<std::string> word_after(std::string_view text, std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '`')) ++at;
    std::size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != '\n' && text[end] != '\r' && text[end] != '`' &&
           text[end] != ',') {
        ++end;
    }
    if (end == at) return std::nullopt;
    return std::string(text.substr(at, end - at));
}

}  // namespace

std::optional<std::string> lock_refusal(std::string_view uv_output) {
    const std::string text = plain(uv_output);
    constexpr std::string_view kMismatch = "Hash mismatch for";
    if (const auto at = text.find(kMismatch); at != std::string::npos) {
        if (auto name = quoted_after(text, at + kMismatch.size())) {
            return fill("{} 的文件与 {} 中的哈希不符", {*name, kLockFileShown});
        }
    }
    constexpr std::string_view kNoHash = "must have a hash, but none were provided for:";
    if (const auto at = text.find(kNoHash); at != std::string::npos) {
        if (auto name = word_after(text, at + kNoHash.size())) {
            return fill("{} 没有 {} 所装文件的哈希", {kLockFileShown, *name});
        }
    }
    constexpr std::string_view kNoHashToCheck = "no hashes were provided or computed for:";
    if (const auto at = text.find(kNoHashToCheck); at != std::string::npos) {
        if (auto name = word_after(text, at + kNoHashToCheck.size())) {
            return fill("{} 没有 {} 所装文件的哈希", {kLockFileShown, *name});
        }
    }
    if (text.find("Not a valid `pylock.toml` file") != std::string::npos) {
        return fill("无法读取锁文件 {}（uv 不认得它的内容）", {kLockFileShown});
    }
    return std::nullopt;
}

bool offline_lock_matches(std::string_view recorded, std::string_view digest) {
    // Only the first 64 characters are compared, upper-case hex folded to lower, so "ABC…
    // pylock.toml" matches the digest "abc…"; a 65th character must end the digest (space or line
    // break), so a longer hex string is refused.
    if (digest.size() != 64 || recorded.size() < 64) return false;
    for (std::size_t i = 0; i < 64; ++i) {
        char c = recorded[i];
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        if (c != digest[i]) return false;
    }
    return recorded.size() == 64 || recorded[64] == ' ' || recorded[64] == '\n' || recorded[64] == '\r';
}

}  // namespace vm
