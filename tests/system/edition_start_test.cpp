// Step 2 of a start, through the real launcher executable: the five sources of the edition
// in order, their messages and the cache file. This launcher's indexes are loopback ports
// (test_ports.h). The start goes on past step 2;
// only step 2's lines and the cache files are looked at.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>

#include "support/loopback.h"
#include "support/sysrun.h"
#include "test_ports.h"

namespace vm {
namespace {

constexpr std::uint16_t kDomesticPort = test::kEditionPorts.domestic_index;
constexpr std::uint16_t kPublicPort = test::kEditionPorts.public_index;

const std::string kEnvReason = "环境变量 KESTRUNE_NET";
const std::string kConfigReason = "配置文件 kestrune.config.toml";
const std::string kCacheReason = "自动探测缓存 net.edition";
const std::string kProxyReason = "检测到 HTTP 代理，默认国内（运行期仍可回退）";
const std::string kBoth = "自动探测（两网均可达，默认国内）";
const std::string kDomesticOnly = "自动探测（仅国内可达）";
const std::string kPublicOnly = "自动探测（仅国际可达）";
const std::string kNeither = "自动探测（均不可达，默认国内）";
const std::string kHint =
    "[Vellumorph] 提示: 网络探测失败（阿里云 / PyPI 均不可达），默认尝试国内网络。\n"
    "若仍无法安装，请设置环境变量 KESTRUNE_NET=cn 或 KESTRUNE_NET=en 强制指定。\n";

std::string summary(const std::string& label, const std::string& reason) {
    return "[Vellumorph] 网络偏好: " + label + "（" + reason + "）\n";
}
std::string env_warning(const std::string& value) {
    return "警告: 无法识别 KESTRUNE_NET=" + value + "（可选 auto|cn|en），已忽略\n";
}
std::string config_warning(const std::string& value) { return "警告: kestrune.config.toml 中 net 值无法识别: " + value + "\n"; }

// Everything the start printed up to and including the summary line, and the hint after it
// when there is one.
std::string step2_lines(const std::string& err) {
    const auto summary_at = err.find("[Vellumorph] 网络偏好: ");
    if (summary_at == std::string::npos) return err;
    std::size_t end = err.find('\n', summary_at) + 1;
    if (err.compare(end, kHint.size(), kHint) == 0) end += kHint.size();
    return err.substr(0, end);
}

struct Arrangement {
    std::vector<std::pair<std::wstring, std::wstring>> env;
    std::optional<std::string> config;  // content of kestrune.config.toml
    std::optional<std::string> cache;   // content of net.edition
    bool config_is_folder = false;
    bool cache_is_folder = false;
    bool cache_held_open = false;  // the cache cannot be replaced (a read-only DataDir is not enforceable under Wine)
};

class EditionStart : public ::testing::Test {
protected:
    // Arranges a fresh installation and starts it; returns step 2's lines.
    std::string start(const Arrangement& a, const std::wstring& name) {
        dir_ = test::fresh_dir(L"EditionStart-" + name);
        data_ = dir_ + L"\\.kestrune\\vellumorph";
        cache_ = data_ + L"\\net.edition";
        const std::wstring exe = test::install_launcher(dir_, L"vellumorph.exe", L"vellumorph-edition.exe");
        test::make_dirs(data_);
        if (a.config) test::write_file(dir_ + L"\\kestrune.config.toml", *a.config);
        if (a.config_is_folder) test::make_dirs(dir_ + L"\\kestrune.config.toml");
        if (a.cache) test::write_file(cache_, *a.cache);
        if (a.cache_is_folder) test::make_dirs(cache_);
        if (a.cache_held_open) {
            // Held without delete sharing for the whole start: nothing can replace it.
            HANDLE held = CreateFileW(cache_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            EXPECT_NE(held, INVALID_HANDLE_VALUE);
            const std::string lines = again(a);
            CloseHandle(held);
            return lines;
        }
        return again(a);
    }
    // Starts the same installation once more.
    std::string again(const Arrangement& a) {
        const auto result = test::run({.program = dir_ + L"\\vellumorph.exe", .env = a.env});
        EXPECT_EQ(result.out, "");
        return step2_lines(result.err);
    }
    std::optional<std::string> cache_file() const { return test::read_file(cache_); }
    // Whether any temporary file of a cache write is left in DataDir.
    bool temp_left() const {
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW((cache_ + L".*.tmp").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) return false;
        FindClose(find);
        return true;
    }

    std::wstring dir_, data_, cache_;
};

const std::wstring kLoneSurrogate(1, static_cast<wchar_t>(0xD800));

// Sources that decide before the probe: no listener matters, so these run alongside others.
TEST_F(EditionStart, SourcesBeforeTheProbe) {
    struct Case {
        const wchar_t* name;
        Arrangement arrangement;
        std::string expected;
    };
    const Case cases[] = {
        // The variable decides without the configuration file (which would warn) or the cache.
        {L"env-en", {{{L"KESTRUNE_NET", L" EN "}}, "net = bogus\n", "cn\n"}, summary("国际", kEnvReason)},
        {L"env-cn", {{{L"KESTRUNE_NET", L"cn"}}, "net = en\n"}, summary("国内", kEnvReason)},
        {L"env-auto", {{{L"KESTRUNE_NET", L"auto"}}, "net = en\n"}, summary("国际", kConfigReason)},
        {L"env-AUTO", {{{L"KESTRUNE_NET", L"\tAuTo "}}, "net = en\n"}, summary("国际", kConfigReason)},
        {L"env-global", {{{L"KESTRUNE_NET", L"Global"}}, "net = 'cn'\n"}, env_warning("global") + summary("国内", kConfigReason)},
        {L"env-blank", {{{L"KESTRUNE_NET", L"   "}}, "net = en\n"}, env_warning("") + summary("国际", kConfigReason)},
        {L"env-empty", {{{L"KESTRUNE_NET", L""}}, "net = en\n"}, env_warning("") + summary("国际", kConfigReason)},
        {L"env-surrogate", {{{L"KESTRUNE_NET", L"en" + kLoneSurrogate}}, "net = cn\n"}, summary("国内", kConfigReason)},
        // The configuration forms.
        {L"config-bare", {{}, "net = cn\n", "en\n"}, summary("国内", kConfigReason)},
        {L"config-single", {{}, "net = 'cn'\n", "en\n"}, summary("国内", kConfigReason)},
        {L"config-double-upper", {{}, "net = \"CN\"\n", "en\n"}, summary("国内", kConfigReason)},
        {L"config-comment", {{}, "net = cn # office\n", "en\n"}, summary("国内", kConfigReason)},
        {L"config-bom-crlf", {{}, "\xEF\xBB\xBF[launcher]\r\n# net = cn\r\nnet = \"en\"\r\n"}, summary("国际", kConfigReason)},
        {L"config-upper-key", {{}, "NET = en\n", "cn\n"}, summary("国内", kCacheReason)},
        {L"config-auto-first", {{}, "net = auto\nnet = en\n", "cn\n"}, summary("国内", kCacheReason)},
        {L"config-unknown", {{}, "net = x\nnet = en\n", "en\n"}, config_warning("x") + summary("国际", kCacheReason)},
        {L"config-empty-quotes", {{}, "net = \"\"\n", "en\n"}, config_warning("") + summary("国际", kCacheReason)},
        {L"config-unclosed", {{}, "net = \"en\n", "cn\n"}, summary("国际", kConfigReason)},
        {L"config-stray-word", {{}, "net = x\"en\"\n", "cn\n"}, summary("国际", kConfigReason)},
        // Bad configuration files.
        {L"config-binary", {{}, std::string("\0\xFF\xFE\x80\x01\x02", 6), "en\n"}, summary("国际", kCacheReason)},
        {L"config-damaged", {{}, "\xFF\xFE\xC3(\nnet = en\n", "cn\n"}, summary("国际", kConfigReason)},
        {L"config-damaged-value", {{}, "net = e\xFFn\n", "cn\n"}, config_warning("e\uFFFDn") + summary("国内", kCacheReason)},
        {L"config-folder", {{}, std::nullopt, "en\n", true}, summary("国际", kCacheReason)},
        // The cache before the proxy variables.
        {L"cache-beats-proxy", {{{L"HTTPS_PROXY", L"http://proxy.example:8080"}}, std::nullopt, "en\n"},
         summary("国际", kCacheReason)},
        {L"cache-lenient", {{}, std::nullopt, " CN\r\n"}, summary("国内", kCacheReason)},
        // Bad caches fall through to the proxy variables.
        {L"cache-bom", {{{L"HTTP_PROXY", L"x"}}, std::nullopt, "\xEF\xBB\xBF" "en\n"}, summary("国内", kProxyReason)},
        {L"cache-binary", {{{L"ALL_PROXY", L"x"}}, std::nullopt, std::string("e\0n\xFF", 4)}, summary("国内", kProxyReason)},
        {L"cache-folder", {{{L"all_proxy", L"x"}}, std::nullopt, std::nullopt, false, true}, summary("国内", kProxyReason)},
        {L"cache-unknown", {{{L"https_proxy", L"x"}}, std::nullopt, "auto\n"}, summary("国内", kProxyReason)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(start(c.arrangement, c.name), c.expected) << test::utf8(c.name);
        // Nothing but the probe writes the cache.
        if (c.arrangement.cache) {
            EXPECT_EQ(cache_file(), c.arrangement.cache) << test::utf8(c.name);
        } else if (!c.arrangement.cache_is_folder) {
            EXPECT_FALSE(cache_file()) << test::utf8(c.name);
        }
        EXPECT_FALSE(temp_left()) << test::utf8(c.name);
    }
}

TEST_F(EditionStart, ProxyValueIsNeverPrinted) {
    const std::string out = start({{{L"HTTPS_PROXY", L"http://alice:s3cret-pass@proxy.example:3128"}}}, L"proxy-secret");
    EXPECT_EQ(out, summary("国内", kProxyReason));
    EXPECT_FALSE(cache_file());
}

// Every start here that reaches the probe talks to the launcher's fixed index ports, so all
// of them run in this one case, one after the other.
TEST_F(EditionStart, ProbeOutcomes) {
    {
        const test::Listener pub(kPublicPort);
        ASSERT_TRUE(pub.ok());
        const Arrangement a;
        EXPECT_EQ(start(a, L"probe-public"), summary("国际", kPublicOnly));
        EXPECT_EQ(cache_file(), "en\n");
        EXPECT_FALSE(temp_left());
    }
    {
        // The next start takes the cache and does not probe: nothing listens any more.
        EXPECT_EQ(again({}), summary("国际", kCacheReason));
        EXPECT_EQ(cache_file(), "en\n");
    }
    {
        const test::Listener domestic(kDomesticPort), pub(kPublicPort);
        ASSERT_TRUE(domestic.ok() && pub.ok());
        EXPECT_EQ(start({}, L"probe-both"), summary("国内", kBoth));
        EXPECT_EQ(cache_file(), "cn\n");
    }
    {
        const test::Listener domestic(kDomesticPort);
        ASSERT_TRUE(domestic.ok());
        EXPECT_EQ(start({}, L"probe-domestic"), summary("国内", kDomesticOnly));
        EXPECT_EQ(cache_file(), "cn\n");
    }
    // Nothing listening: the hint, and an unrecognised cache stays exactly as it was.
    EXPECT_EQ(start({}, L"probe-neither"), summary("国内", kNeither) + kHint);
    EXPECT_FALSE(cache_file());
    EXPECT_FALSE(temp_left());
    EXPECT_EQ(start({.cache = "\xEF\xBB\xBF" "en\n"}, L"probe-neither-keeps"), summary("国内", kNeither) + kHint);
    EXPECT_EQ(cache_file(), "\xEF\xBB\xBF" "en\n");

    // Proxy variables of whitespace only, or not valid UTF-16, do not count.
    EXPECT_EQ(start({{{L"HTTP_PROXY", L"   "}, {L"https_proxy", L"\t"}}}, L"probe-blank-proxy"), summary("国内", kNeither) + kHint);
    EXPECT_EQ(start({{{L"HTTPS_PROXY", kLoneSurrogate}, {L"KESTRUNE_NET", kLoneSurrogate}}}, L"probe-surrogates"),
              summary("国内", kNeither) + kHint);
    {
        // A cache with a byte order mark is overwritten without it.
        const test::Listener pub(kPublicPort);
        ASSERT_TRUE(pub.ok());
        EXPECT_EQ(start({.cache = "\xEF\xBB\xBF" "en\n"}, L"probe-bom-cache"), summary("国际", kPublicOnly));
        EXPECT_EQ(cache_file(), "en\n");
        // A folder in the cache's place: the write fails silently and nothing is left behind.
        EXPECT_EQ(start({.cache_is_folder = true}, L"probe-cache-folder"), summary("国际", kPublicOnly));
        EXPECT_TRUE(test::path_exists(cache_));
        EXPECT_FALSE(temp_left());
        // A cache that cannot be replaced: silent, the old cache stays as it was, and the
        // temporary file is gone.
        EXPECT_EQ(start({.cache = "auto\n", .cache_held_open = true}, L"probe-unwritable"), summary("国际", kPublicOnly));
        EXPECT_EQ(cache_file(), "auto\n");
        EXPECT_FALSE(temp_left());
    }
}

}  // namespace
}  // namespace vm
