// The decisions of the uv download: bases, URL, digest, status text, progress, proxy, entry.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "download/download_progress.h"
#include "download/http_status.h"
#include "download/proxy_config.h"
#include "uv/uv_acquisition_rules.h"
#include "uv/uv_extract_rules.h"

namespace vm {
namespace {

TEST(UvRelease, BasesMergeBothProfilesWithoutRepeats) {
    const EditionProfile domestic{"国内", {"https://a/https://up", "https://b/https://up", "https://up"}, "", ""};
    const EditionProfile international{"国际", {"https://up"}, "", ""};
    EXPECT_EQ(uv_download_bases(domestic, international),
              (std::vector<std::string_view>{"https://a/https://up", "https://b/https://up", "https://up"}));
    EXPECT_EQ(uv_download_bases(international, domestic),
              (std::vector<std::string_view>{"https://up", "https://a/https://up", "https://b/https://up"}));
    // Byte for byte: a trailing slash makes another base.
    const EditionProfile slashed{"国际", {"https://up/"}, "", ""};
    EXPECT_EQ(uv_download_bases(slashed, international), (std::vector<std::string_view>{"https://up/", "https://up"}));
    EXPECT_TRUE(uv_download_bases(EditionProfile{}, EditionProfile{}).empty());
}

TEST(UvRelease, UrlDropsTrailingSlashesOnly) {
    const std::string expected = "https://h/astral-sh/uv/releases/download/0.11.28/uv-x86_64-pc-windows-msvc.zip";
    EXPECT_EQ(uv_download_url("https://h/astral-sh/uv/releases/download"), expected);
    EXPECT_EQ(uv_download_url("https://h/astral-sh/uv/releases/download///"), expected);
    EXPECT_EQ(uv_download_url("https://p/https://h/x"), "https://p/https://h/x/0.11.28/uv-x86_64-pc-windows-msvc.zip");
}

TEST(UvRelease, DigestComparisonAndMessage) {
    const std::string pinned(64, 'a');
    EXPECT_TRUE(digest_matches(pinned, std::string(64, 'A')));
    EXPECT_FALSE(digest_matches(pinned, std::string(63, 'a') + "b"));
    EXPECT_FALSE(digest_matches(pinned, ""));
    EXPECT_EQ(digest_mismatch_message("ABC", "def"), "uv 压缩包校验失败：SHA-256 应为 abc，实际为 def");
}

// The record beside uv.exe: an install without one was made when every launcher pinned
// 0.11.28; a record that names no release makes the next preparation replace uv.
TEST(UvRelease, RecordedVersion) {
    struct Case { std::optional<std::string> record; std::string version; };
    const Case kCases[] = {
        {std::nullopt, "0.11.28"},
        {"0.11.30\n", "0.11.30"},
        {"0.12.0", "0.12.0"},
        {" 0.11.28\r\n", "0.11.28"},
        {"", ""},
        {"\n", ""},
        {"0.11.30 garbage", ""},
        {std::string("0.11\0.30", 8), ""},
        {"v0.11.30", ""},
    };
    for (const auto& c : kCases) EXPECT_EQ(recorded_uv_version(c.record), c.version) << c.record.value_or("(none)");
    EXPECT_EQ(uv_version_record("0.11.30"), "0.11.30\n");
    EXPECT_EQ(recorded_uv_version(uv_version_record("0.11.30")), "0.11.30");
}

TEST(HttpStatus, ReasonPhrases) {
    struct Case {
        std::uint32_t code;
        const char* message;
    };
    const Case cases[] = {
        {100, "HTTP 100 Continue"},
        {203, "HTTP 203 Non Authoritative Information"},
        {302, "HTTP 302 Found"},
        {404, "HTTP 404 Not Found"},
        {418, "HTTP 418 I'm a teapot"},
        {500, "HTTP 500 Internal Server Error"},
        {511, "HTTP 511 Network Authentication Required"},
        {299, "HTTP 299 <unknown status code>"},
        {425, "HTTP 425 <unknown status code>"},
        {999, "HTTP 999 <unknown status code>"},
    };
    for (const auto& c : cases) EXPECT_EQ(http_status_message(c.code), c.message);
}

// Feeds `total` bytes in pieces of at most 64 KiB and collects the lines.
std::vector<std::string> progress_lines(std::uint64_t total, std::optional<std::uint64_t> declared) {
    DownloadProgress progress(declared);
    std::vector<std::string> lines;
    for (std::uint64_t left = total; left > 0;) {
        const std::uint64_t piece = std::min<std::uint64_t>(left, 65536);
        if (auto line = progress.advance(piece)) lines.push_back(*line);
        left -= piece;
    }
    return lines;
}

TEST(DownloadProgress, LinesAtFiveMebibytesThenEveryTwenty) {
    EXPECT_TRUE(progress_lines(4'000'000, 4'000'000).empty());
    EXPECT_EQ(progress_lines(30'000'000, 30'000'000),
              (std::vector<std::string>{"   已下载 5.0 / 28.6 MB", "   已下载 25.0 / 28.6 MB"}));
    EXPECT_EQ(progress_lines(30'000'000, std::nullopt),
              (std::vector<std::string>{"   已下载 5.0 / 0.0 MB", "   已下载 25.0 / 0.0 MB"}));
    EXPECT_EQ(progress_lines(70ull << 20, 70ull << 20).size(), 4u);  // 5, 25, 45, 65
    // Uneven pieces cross a threshold once and print what was written by then.
    DownloadProgress progress(std::nullopt);
    EXPECT_FALSE(progress.advance(5'242'879));
    EXPECT_EQ(progress.advance(10), "   已下载 5.0 / 0.0 MB");
    EXPECT_FALSE(progress.advance(20'000'000));
    EXPECT_EQ(progress_line(16.25, 0), "   已下载 16.2 / 0.0 MB");
    EXPECT_EQ(incomplete_body_message(300000, 1000000), "连接在下载完成前中断：收到 300000 字节，应为 1000000 字节");
}

TEST(ProxyConfig, EnvironmentVariables) {
    struct Case {
        const char* what;
        std::map<std::string, std::string, std::less<>> env;
        std::optional<std::string> named;  // the proxy, nothing: the system settings
        std::string bypass;
    };
    const Case cases[] = {
        {"none", {}, std::nullopt, ""},
        {"HTTPS_PROXY", {{"HTTPS_PROXY", "http://p:3128"}}, "p:3128", ""},
        {"lower case", {{"https_proxy", "p:8080"}, {"http_proxy", "q:8081"}}, "p:8080", ""},
        {"HTTP_PROXY is for http:// only", {{"HTTP_PROXY", "q:8081"}}, std::nullopt, ""},
        {"upper before lower", {{"HTTPS_PROXY", "up:1"}, {"https_proxy", "low:2"}}, "up:1", ""},
        {"ALL_PROXY", {{"all_proxy", "http://all:9"}}, "all:9", ""},
        {"HTTPS_PROXY before ALL_PROXY", {{"ALL_PROXY", "all:9"}, {"https_proxy", "s:1"}}, "s:1", ""},
        {"scheme default port", {{"HTTPS_PROXY", "http://p/"}}, "p:80", ""},
        {"NO_PROXY list", {{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "localhost, .corp.example,*.x.org"}}, "p:1",
         "localhost;*.localhost;corp.example;*.corp.example;x.org;*.x.org"},
        {"NO_PROXY star", {{"HTTPS_PROXY", "p:1"}, {"no_proxy", "*"}}, std::nullopt, ""},
        {"empty value", {{"HTTPS_PROXY", ""}}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            if (it == c.env.end()) return std::nullopt;
            return it->second;
        };
        const auto proxy = proxy_from_environment(lookup);
        ASSERT_EQ(proxy.has_value(), c.named.has_value()) << c.what;
        if (!proxy) continue;
        EXPECT_EQ(proxy->https.host_port, *c.named) << c.what;
        EXPECT_EQ(proxy->bypass, c.bypass) << c.what;
    }
}

TEST(ProxyConfig, CredentialsStayOutOfTheProxyName) {
    const auto endpoint = parse_proxy_url("http://us%40er:p%3Ass@proxy.corp:3128/");
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(endpoint->host_port, "proxy.corp:3128");
    EXPECT_EQ(endpoint->user, "us@er");
    EXPECT_EQ(endpoint->password, "p:ss");
    const auto v6 = parse_proxy_url("http://[::1]");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host_port, "[::1]:80");
    EXPECT_FALSE(parse_proxy_url("http://"));
}

TEST(UvEntry, MatchRule) {
    struct Case {
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"uv.exe", true},        {"uv-x86_64-pc-windows-msvc/uv.exe", true}, {"uv-x86_64-pc-windows-msvc\\uv.exe", true},
        {"/uv.exe", true},       {"a/b/../uv.exe", true},                    {"uvx.exe", false},
        {"UV.EXE", false},       {"old-uv.exe", false},                      {"uv.exe/", false},
        {"uv.exe.sig", false},   {"", false},                                {"dir/Uv.exe", false},
    };
    for (const auto& c : cases) EXPECT_EQ(names_uv_exe(c.name), c.match) << c.name;
    EXPECT_EQ(normalized_entry_name("a\\b\\uv.exe"), "a/b/uv.exe");
}

}  // namespace
}  // namespace vm
