// What the launcher reads from uv's output of a locked install, as uv 0.11.28 writes it (its
// diagnostics on a pipe, with and without colour), and the offline folder's record of the
// lock it was packed from.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sources/locked_install_rules.h"

namespace vm {
namespace {

// lock_refusal returns a reason only when uv's output shows it refused a package against
// pylock.toml: a hash mismatch, missing hashes or an unreadable lock file. The reason names the
// package as uv quoted it, with colour escapes dropped. Failures that may be the network's, empty
// output and an empty package name give nullopt.
TEST(LockedInstall, RefusalsOfTheLockNameThePackage) {
    struct Case {
        std::string output;
        std::optional<std::string> reason;
    };
    // The same refusal appears both in uv's decorated form and in the plain one, with the quoted
    // name wrapped onto the next line, and both must give the same reason.
    const Case cases[] = {
        {"Resolved 3 packages in 1ms\n"
         "  \xc3\x97 Failed to download `vellum-palette==1.0.0`\n"
         "  \xe2\x95\xb0\xe2\x94\x80\xe2\x96\xb6 Hash mismatch for `vellum-palette==1.0.0`\n\n"
         "      Expected:\n      sha256:00\n\n      Computed:\n      sha256:11\n",
         "vellum-palette==1.0.0 的文件与 pylock.toml 中的哈希不符"},
        {"error: Failed to download `vellum-palette==1.0.0`\n  Caused by: Hash mismatch for\n  `vellum-palette==1.0.0`\n",
         "vellum-palette==1.0.0 的文件与 pylock.toml 中的哈希不符"},
        {"\x1b[1m\x1b[31merror\x1b[0m: In `--require-hashes` mode, all requirements must have a hash, but none were provided "
         "for: \x1b[36mvellum-palette\x1b[0m\n",
         "pylock.toml 没有 vellum-palette 所装文件的哈希"},
        {"error: Hash-checking is enabled, but no hashes were provided or computed for: `vellum-colors==1.0.0`\n",
         "pylock.toml 没有 vellum-colors==1.0.0 所装文件的哈希"},
        {"warning: The `--pylock` setting is experimental\nerror: Not a valid `pylock.toml` file: T:\\app\\pylock.toml\n"
         "  Caused by: TOML parse error at line 1, column 5\n",
         "无法读取锁文件 pylock.toml（uv 不认得它的内容）"},
        // Failures that may be the network's.
        {"error: Failed to download `vellum-palette==1.0.0`\n  Caused by: Request failed after 3 retries\n", std::nullopt},
        {"error: Failed to fetch: `https://localhost:18447/packages/x.whl`\n", std::nullopt},
        {"", std::nullopt},
        {"Hash mismatch for ``\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(lock_refusal(c.output), c.reason) << c.output;
}

// A record matches when its first 64 characters equal the digest without regard to case and
// nothing hex-like follows them; a name after two spaces, a bare line feed or nothing may follow.
// A 65th hex digit, a changed digit, an empty record or an empty digest means no match.
TEST(LockedInstall, OfflineLockMadeFromThisLock) {
    const std::string digest(64, 'a');
    EXPECT_TRUE(offline_lock_matches(digest + "  pylock.toml\n", digest));
    EXPECT_TRUE(offline_lock_matches(std::string(64, 'A') + "\n", digest));
    EXPECT_TRUE(offline_lock_matches(digest, digest));
    EXPECT_FALSE(offline_lock_matches(std::string(63, 'a') + "b  pylock.toml\n", digest));
    EXPECT_FALSE(offline_lock_matches(digest + "a  pylock.toml\n", digest));
    EXPECT_FALSE(offline_lock_matches("", digest));
    EXPECT_FALSE(offline_lock_matches(digest, ""));
}

}  // namespace
}  // namespace vm
