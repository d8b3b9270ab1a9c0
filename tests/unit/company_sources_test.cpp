// A company's download sources in kestrune.config.toml: which values each key takes, how the
// machine's file and the one beside the exe combine, and how a URL's credentials stay out of
// every message.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "download/url_user_info.h"
#include "mirrors/config_file_rules.h"

namespace vm {
namespace {

const std::string kHttpsOnly = "只接受 https:// 地址";
const std::string kHttpsOrFile = "只接受 https:// 或 file:// 地址";
const std::string kFolder = "需要文件夹的完整路径，例如 \\\\server\\share\\kestrune-offline";

std::string warning(const std::string& key, const std::string& accepted, const std::string& file = "kestrune.config.toml") {
    return "警告: " + file + " 中 " + key + " 值无法使用（" + accepted + "），已忽略";
}

// Each key read by the same line reader as `net`: the first assignment, quotes, comments.
TEST(CompanySources, EachKeyAndItsValueForms) {
    struct Case {
        std::string content;
        std::optional<std::string> uv_mirror, python_mirror, index;
        std::optional<std::wstring> offline;
    };
    const Case cases[] = {
        {"uv_mirror = https://repo.example.com/uv/\n", "https://repo.example.com/uv/", {}, {}, {}},
        {"uv_mirror = 'https://repo.example.com/uv'  # the releases\n", "https://repo.example.com/uv", {}, {}, {}},
        {"python_mirror = \"https://repo.example.com/python\"\n", {}, "https://repo.example.com/python", {}, {}},
        {"python_mirror = file:///D:/mirror/python\n", {}, "file:///D:/mirror/python", {}, {}},
        {"index = \"https://user:t0ken@repo.example.com:8443/api/pypi/simple\"\n", {}, {}, "https://user:t0ken@repo.example.com:8443/api/pypi/simple", {}},
        {"index = file://fileserver/pypi/simple\n", {}, {}, "file://fileserver/pypi/simple", {}},
        {"index = HTTPS://REPO.example.com/simple\n", {}, {}, "HTTPS://REPO.example.com/simple", {}},
        {"index = https://[::1]:8443/simple\n", {}, {}, "https://[::1]:8443/simple", {}},
        {"offline = '\\\\fileserver\\apps\\kestrune-offline'\n", {}, {}, {}, L"\\\\fileserver\\apps\\kestrune-offline"},
        {"offline = \"D:\\Kestrune Offline\"\n", {}, {}, {}, L"D:\\Kestrune Offline"},
        {"offline = \\\\?\\UNC\\fileserver\\apps\\offline\n", {}, {}, {}, L"\\\\?\\UNC\\fileserver\\apps\\offline"},
        // The first assignment counts; the key is case-sensitive; a commented line is none.
        {"index = https://a.example/simple\nindex = https://b.example/simple\n", {}, {}, "https://a.example/simple", {}},
        {"INDEX = https://a.example/simple\n# index = https://b.example/simple\n", {}, {}, {}, {}},
        {"\xEF\xBB\xBF[sources]\r\nuv_mirror = https://r.example/uv\r\nnet = cn\r\n", "https://r.example/uv", {}, {}, {}},
    };
    for (const auto& c : cases) {
        const ConfigSourcesRead read = parse_config_sources(c.content);
        EXPECT_EQ(read.sources.uv_mirror, c.uv_mirror) << c.content;
        EXPECT_EQ(read.sources.python_mirror, c.python_mirror) << c.content;
        EXPECT_EQ(read.sources.index, c.index) << c.content;
        EXPECT_EQ(read.sources.offline, c.offline) << c.content;
        EXPECT_EQ(read.warnings, std::vector<std::string>{}) << c.content;
        EXPECT_EQ(read.sources.files, read.sources.any() ? std::vector<std::string>{"kestrune.config.toml"} : std::vector<std::string>{})
            << c.content;
    }
}

// A malformed value: one warning naming the key (and never the value, which may hold a
// secret), and the key counts as absent.
TEST(CompanySources, MalformedValuesWarnOnceAndCountAsAbsent) {
    struct Case {
        std::string content;
        std::string warned;
    };
    const Case cases[] = {
        {"uv_mirror = http://user:secret@repo.example.com/uv\n", warning("uv_mirror", kHttpsOnly)},
        {"uv_mirror = file:///D:/uv\n", warning("uv_mirror", kHttpsOnly)},  // the launcher downloads uv itself
        {"uv_mirror =\n", warning("uv_mirror", kHttpsOnly)},
        {"uv_mirror = ''\n", warning("uv_mirror", kHttpsOnly)},
        {"python_mirror = ftp://repo.example.com/python\n", warning("python_mirror", kHttpsOrFile)},
        {"python_mirror = https://\n", warning("python_mirror", kHttpsOrFile)},
        {"python_mirror = file://\n", warning("python_mirror", kHttpsOrFile)},
        {"index = repo.example.com/simple\n", warning("index", kHttpsOrFile)},
        {"index = 'https://repo.example.com/my simple'\n", warning("index", kHttpsOrFile)},
        {"index = \"https://repo.example.com/\tsimple\"\n", warning("index", kHttpsOrFile)},
        {"index = https://user:secret@/simple\n", warning("index", kHttpsOrFile)},
        {"index = https://repo.example.com:84x3/simple\n", warning("index", kHttpsOrFile)},
        {"index = https://repo.example.com:99999/simple\n", warning("index", kHttpsOrFile)},
        {"index = https://:443/simple\n", warning("index", kHttpsOrFile)},
        {"offline = kestrune-offline\n", warning("offline", kFolder)},
        {"offline = \\apps\\offline\n", warning("offline", kFolder)},
        {"offline = D:offline\n", warning("offline", kFolder)},
        {"offline = \\\\fileserver\n", warning("offline", kFolder)},
        {"offline = \\\\.\\D:\\offline\n", warning("offline", kFolder)},
        {"offline = file:///D:/offline\n", warning("offline", kFolder)},
    };
    for (const auto& c : cases) {
        const ConfigSourcesRead read = parse_config_sources(c.content);
        EXPECT_EQ(read.warnings, std::vector<std::string>{c.warned}) << c.content;
        EXPECT_FALSE(read.sources.any()) << c.content;
        EXPECT_EQ(read.warnings.front().find("secret"), std::string::npos);
    }
    // Each key on its own: a malformed one leaves the others as they are, and names its file.
    const ConfigSourcesRead mixed = parse_config_sources("index = http://x\nuv_mirror = https://r.example/uv\n", "C:\\ProgramData\\kestrune\\kestrune.config.toml");
    EXPECT_EQ(mixed.warnings, std::vector<std::string>{warning("index", kHttpsOrFile, "C:\\ProgramData\\kestrune\\kestrune.config.toml")});
    EXPECT_EQ(mixed.sources.uv_mirror, "https://r.example/uv");
    EXPECT_FALSE(mixed.sources.index);
}

// The machine's file wins key by key; `net` is not a source and is read apart.
TEST(CompanySources, TheMachinesFileWinsKeyByKey) {
    const std::string machine_file = "C:\\ProgramData\\kestrune\\kestrune.config.toml";
    const auto machine = parse_config_sources("index = https://it.example/simple\noffline = \\\\it\\share\\offline\n", machine_file).sources;
    const auto beside = parse_config_sources("index = https://mine.example/simple\nuv_mirror = https://mine.example/uv\n").sources;
    const ConfiguredSources merged = merged_sources(machine, beside);
    EXPECT_EQ(merged.index, "https://it.example/simple");
    EXPECT_EQ(merged.offline, L"\\\\it\\share\\offline");
    EXPECT_EQ(merged.uv_mirror, "https://mine.example/uv");
    EXPECT_FALSE(merged.python_mirror);
    EXPECT_EQ(merged.files, (std::vector<std::string>{machine_file, "kestrune.config.toml"}));

    // Only what is used names its file.
    EXPECT_EQ(merged_sources(machine, parse_config_sources("index = https://mine.example/simple\n").sources).files,
              std::vector<std::string>{machine_file});
    EXPECT_EQ(merged_sources({}, beside).files, std::vector<std::string>{"kestrune.config.toml"});
    EXPECT_FALSE(merged_sources({}, {}).any());

    // `net` has its own reader, with the file named in its warning.
    const ConfigEdition net = parse_config_edition("net = global\n", machine_file);
    EXPECT_TRUE(net.assigned);
    EXPECT_EQ(net.warning, "警告: " + machine_file + " 中 net 值无法识别: global");
    EXPECT_FALSE(parse_config_edition("index = https://it.example/simple\n").assigned);
    EXPECT_TRUE(parse_config_edition("net = auto\n").assigned);
}

// User information: the credentials apart from the URL, and the URL as a message shows it.
TEST(CompanySources, CredentialsInAUrl) {
    struct Case {
        std::string url, without, user, password, shown;
    };
    const Case cases[] = {
        {"https://user:t0ken@repo.example.com/uv/", "https://repo.example.com/uv/", "user", "t0ken", "https://user:****@repo.example.com/uv/"},
        {"https://deploy%40corp:p%3Ass%2Fw@repo.example.com:8443/x?y=1", "https://repo.example.com:8443/x?y=1", "deploy@corp", "p:ss/w",
         "https://deploy%40corp:****@repo.example.com:8443/x?y=1"},
        {"https://t0ken@repo.example.com/x", "https://repo.example.com/x", "t0ken", "", "https://****@repo.example.com/x"},
        {"https://user:@repo.example.com", "https://repo.example.com", "user", "", "https://user:****@repo.example.com"},
        {"https://us:er:p@ss@repo.example.com/x@y", "https://repo.example.com/x@y", "us", "er:p@ss", "https://us:****@repo.example.com/x@y"},
    };
    for (const auto& c : cases) {
        const SplitUrl split = split_user_info(c.url);
        EXPECT_EQ(split.url, c.without) << c.url;
        ASSERT_TRUE(split.credentials) << c.url;
        EXPECT_EQ(split.credentials->user, c.user) << c.url;
        EXPECT_EQ(split.credentials->password, c.password) << c.url;
        EXPECT_EQ(redacted_url(c.url), c.shown) << c.url;
    }
    // Nothing to hide: as it is, also for text that is no URL or has an "@" only in its path.
    for (const std::string plain : {"https://repo.example.com/uv/", "https://repo.example.com/a@b", "file:///D:/x", "not a url @ all", ""}) {
        EXPECT_EQ(redacted_url(plain), plain);
        EXPECT_EQ(split_user_info(plain).url, plain);
        EXPECT_FALSE(split_user_info(plain).credentials);
    }
}

}  // namespace
}  // namespace vm
