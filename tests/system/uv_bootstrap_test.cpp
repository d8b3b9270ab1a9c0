// First starts of the real launcher against the local mirror world: which bases are tried,
// the lines they print, what is left on disk.
#include <windows.h>
#include <winhttp.h>

#include <gtest/gtest.h>

#include "support/mirror_world.h"
#include "support/sysrun.h"

namespace vm {
namespace {

const std::string kAttemptCn = "[Vellumorph] 首次运行（国内网络优先），正在下载 uv 0.11.28 ...";

std::string mirror_line(const std::string& base) { return "[Vellumorph]   镜像: " + base; }
std::string failed_line(const std::string& error) { return "[Vellumorph]   该镜像失败，尝试下一个: " + error; }
std::string download_failed(const std::string& base, const std::string& cause) { return "镜像 " + base + " 下载失败: " + cause; }

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The lines of the uv step, with progress lines reduced to "<progress / TOTAL>" since the
// amount at a threshold depends on how the body arrives.
std::vector<std::string> uv_lines(const std::string& err) {
    std::vector<std::string> out;
    for (const auto& line : test::split_lines(err)) {
        if (starts_with(line, "   已下载 ")) {
            out.push_back("<progress / " + line.substr(line.find(" / ") + 3) + ">");
        } else if (starts_with(line, "[Vellumorph] 首次运行") || starts_with(line, "[Vellumorph]   镜像: ") ||
                   starts_with(line, "[Vellumorph]   该镜像失败") || starts_with(line, "[Vellumorph] uv 就绪")) {
            out.push_back(line);
        }
    }
    return out;
}

// The amounts written in the progress lines, as printed.
std::vector<double> progress_amounts(const std::string& err) {
    std::vector<double> out;
    for (const auto& line : test::split_lines(err)) {
        if (starts_with(line, "   已下载 ")) out.push_back(std::stod(line.substr(std::string("   已下载 ").size())));
    }
    return out;
}

std::string total_mb(const std::wstring& file) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(test::read_file(file)->size()) / 1048576.0);
    return text;
}

class UvBootstrap : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::fresh_dir(L"uv-" + test::wide(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        uv_dir_ = dir_ + L"\\.kestrune\\vellumorph\\uv";
        uv_exe_ = uv_dir_ + L"\\uv.exe";
        pinned_ = test::file_sha256(test::mirror_archive(L"uv.zip"));
        release_progress_ = "<progress / " + total_mb(test::mirror_archive(L"uv.zip")) + " MB>";
    }

    test::RunResult start(const std::wstring& launcher = L"vellumorph.exe", const wchar_t* edition = L"cn") {
        const auto exe = test::install_launcher(dir_, L"vellumorph.exe", launcher);
        return test::run({.program = exe, .env = {{L"KESTRUNE_NET", edition}}});
    }

    // Nothing half-done remains in UvDir: no archive, no partial copy; uv.exe and, once it is
    // in place, the record of its release.
    void expect_no_leftovers() {
        for (const auto& name : test::folder_names(uv_dir_)) EXPECT_TRUE(name == L"uv.exe" || name == L"uv.version") << test::utf8(name);
    }

    std::string ready_line() const { return "[Vellumorph] uv 就绪: " + test::utf8(uv_exe_); }
    std::string uv_bytes() const { return test::read_file(uv_exe_).value_or("<none>"); }
    std::string stand_in_uv() const { return test::read_file(test::bin_dir() + L"\\" VM_STAND_IN_UV_FILE).value_or("?"); }

    std::wstring dir_, uv_dir_, uv_exe_;
    std::string pinned_, release_progress_;
};

TEST_F(UvBootstrap, DomesticFirstStartWithProxyADownUsesProxyB) {
    test::set_world(R"("down": ["proxy_a"])");
    const auto result = start();
    EXPECT_EQ(uv_lines(result.err),
              (std::vector<std::string>{
                  kAttemptCn, mirror_line(test::kProxyABase),
                  failed_line(download_failed(test::kProxyABase, "发起请求失败: " + test::os_text(ERROR_WINHTTP_CANNOT_CONNECT))),
                  kAttemptCn, mirror_line(test::kProxyBBase), release_progress_, ready_line()}))
        << result.err;
    EXPECT_TRUE(test::path_exists(uv_exe_));
    expect_no_leftovers();
    // The tool came from the pinned release, and only proxy B was asked for it.
    const auto log = test::requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("\"proxy_b\""), std::string::npos);
    EXPECT_NE(log[0].find(test::kUpstreamBase + test::kUvPath), std::string::npos) << log[0];
}

TEST_F(UvBootstrap, InternationalEditionTriesUpstreamThenBothProxies) {
    test::set_world(R"("uv": {"code": {"status": 404}}, "down": ["proxy_a"])");
    const auto result = start(L"vellumorph.exe", L"en");
    const std::string attempt = "[Vellumorph] 首次运行（国际网络优先），正在下载 uv 0.11.28 ...";
    EXPECT_EQ(uv_lines(result.err),
              (std::vector<std::string>{
                  attempt, mirror_line(test::kUpstreamBase), failed_line(download_failed(test::kUpstreamBase, "HTTP 404 Not Found")),
                  attempt, mirror_line(test::kProxyABase),
                  failed_line(download_failed(test::kProxyABase, "发起请求失败: " + test::os_text(ERROR_WINHTTP_CANNOT_CONNECT))),
                  attempt, mirror_line(test::kProxyBBase), release_progress_, ready_line()}))
        << result.err;
    EXPECT_EQ(uv_bytes(), stand_in_uv());
    expect_no_leftovers();
}

TEST_F(UvBootstrap, RequestCarriesOnlyAcceptBesidesHostAndConnection) {
    test::set_world();
    const auto result = start();
    ASSERT_TRUE(test::path_exists(uv_exe_)) << result.err;
    const auto log = test::requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(R"(["Accept", "*/*"])"), std::string::npos) << log[0];
    for (const char* absent : {"User-Agent", "Range", "Accept-Encoding", "Authorization", "Cookie"}) {
        EXPECT_EQ(log[0].find(std::string("\"") + absent + "\""), std::string::npos) << absent << " in " << log[0];
    }
}

TEST_F(UvBootstrap, AllBasesFailingEndsWithTheLastError) {
    test::set_world(R"("uv": {"proxy_a": {"status": 404}, "proxy_b": {"status": 500}, "code": {"status": 418}})");
    const auto result = start();
    const std::string last = download_failed(test::kUpstreamBase, "HTTP 418 I'm a teapot");
    EXPECT_EQ(uv_lines(result.err),
              (std::vector<std::string>{kAttemptCn, mirror_line(test::kProxyABase),
                                        failed_line(download_failed(test::kProxyABase, "HTTP 404 Not Found")), kAttemptCn,
                                        mirror_line(test::kProxyBBase),
                                        failed_line(download_failed(test::kProxyBBase, "HTTP 500 Internal Server Error")),
                                        kAttemptCn, mirror_line(test::kUpstreamBase), failed_line(last)}))
        << result.err;
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_NE(result.err.find("\n[Vellumorph] 启动失败: " + last + "\n"), std::string::npos) << result.err;
    EXPECT_TRUE(test::path_exists(uv_dir_));
    EXPECT_FALSE(test::path_exists(uv_exe_));
    expect_no_leftovers();
}

TEST_F(UvBootstrap, TamperedArchiveIsRejectedByItsDigestAndNeverOpened) {
    // A valid ZIP holding a uv.exe, just not the pinned release: opening it would succeed.
    const std::wstring other = test::mirror_archive(L"infozip.zip");
    test::set_world(R"("uv": {"proxy_a": {"file": "infozip.zip"}})");
    const auto result = start();
    const std::string cause = "uv 压缩包校验失败：SHA-256 应为 " + pinned_ + "，实际为 " + test::file_sha256(other);
    EXPECT_EQ(uv_lines(result.err),
              (std::vector<std::string>{kAttemptCn, mirror_line(test::kProxyABase),
                                        failed_line(download_failed(test::kProxyABase, cause)), kAttemptCn,
                                        mirror_line(test::kProxyBBase), release_progress_, ready_line()}))
        << result.err;
    EXPECT_EQ(uv_bytes(), stand_in_uv());
    expect_no_leftovers();
}

TEST_F(UvBootstrap, FaultyDownloadsFailTheirBaseAndTheNextIsTried) {
    struct Case {
        const char* what;
        std::string rule;
        std::string cause;  // empty: only that the base failed
    };
    const Case cases[] = {
        {"HTML page with status 200", R"({"html": true})", ""},
        {"truncated archive", R"({"file": "truncated.zip"})", ""},
        {"reset in the middle of the body", R"({"file": "uv.zip", "reset_after": 3000000})", ""},
        {"orderly close before the declared length", R"({"file": "uv.zip", "close_after": 3000000})", ""},
        {"untrusted certificate", "", "发起请求失败: "},
        {"11 redirects", R"({"redirect": 11})", "发起请求失败: " + test::os_text(ERROR_WINHTTP_REDIRECT_FAILED)},
        // A length no uv release has: refused on the head, before anything is written.
        {"declared length over the limit", R"({"size": 1000, "declare": 300000000})",
         "下载内容过大：声明 300000000 字节，超过上限 268435456 字节"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::remove_tree(dir_ + L"\\.kestrune");
        test::set_world(c.rule.empty() ? R"("untrusted": ["proxy_a"])" : R"("uv": {"proxy_a": )" + c.rule + "}");
        const auto result = start();
        const auto lines = uv_lines(result.err);
        ASSERT_GE(lines.size(), 6u) << result.err;
        EXPECT_EQ(lines[1], mirror_line(test::kProxyABase));
        EXPECT_TRUE(starts_with(lines[2], failed_line(download_failed(test::kProxyABase, c.cause)))) << lines[2];
        EXPECT_EQ(lines[4], mirror_line(test::kProxyBBase));
        EXPECT_EQ(lines.back(), ready_line());
        EXPECT_EQ(uv_bytes(), stand_in_uv());
        expect_no_leftovers();
    }
}

TEST_F(UvBootstrap, ProgressLinesFollowTheDeclaredLength) {
    struct Case {
        const char* what;
        std::string rule;
        std::vector<std::string> progress;  // of the first base only
        std::vector<double> at_least;
    };
    const Case cases[] = {
        {"30,000,000 bytes", R"({"size": 30000000})", {"<progress / 28.6 MB>", "<progress / 28.6 MB>"}, {5.0, 25.0}},
        {"4,000,000 bytes", R"({"size": 4000000})", {}, {}},
        {"chunked", R"({"size": 6000000, "chunked": true})", {"<progress / 0.0 MB>"}, {5.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::remove_tree(dir_ + L"\\.kestrune");
        test::set_world(R"("uv": {"proxy_a": )" + c.rule + "}");
        const auto result = start();
        const auto lines = uv_lines(result.err);
        ASSERT_GE(lines.size(), 3 + c.progress.size()) << result.err;
        // Between proxy A's mirror line and its failure line (a digest mismatch).
        std::vector<std::string> progress(lines.begin() + 2, lines.begin() + 2 + c.progress.size());
        EXPECT_EQ(progress, c.progress) << result.err;
        EXPECT_TRUE(starts_with(lines[2 + c.progress.size()], failed_line(download_failed(test::kProxyABase, "uv 压缩包校验失败"))))
            << result.err;
        const auto amounts = progress_amounts(result.err);
        for (std::size_t i = 0; i < c.at_least.size(); ++i) {
            EXPECT_GE(amounts.at(i), c.at_least[i]);
            EXPECT_LT(amounts.at(i), c.at_least[i] + 0.2);
        }
        EXPECT_EQ(lines.back(), ready_line());
    }
}

TEST_F(UvBootstrap, TenRedirectsAcrossHostsAreFollowed) {
    test::set_world(R"("uv": {"proxy_a": {"redirect": 10}})");
    const auto result = start();
    EXPECT_EQ(uv_lines(result.err),
              (std::vector<std::string>{kAttemptCn, mirror_line(test::kProxyABase), release_progress_, ready_line()}))
        << result.err;
    EXPECT_EQ(test::requests().size(), 11u);
}

TEST_F(UvBootstrap, ExtractionFailureOfADigestValidArchiveLeavesNoTool) {
    // This launcher pins the archive whose uv.exe fails its CRC check.
    test::set_world(R"("uv": {"proxy_a": {"file": "crc.zip"}})");
    const auto result = start(L"vellumorph-crc.exe");
    const auto lines = uv_lines(result.err);
    ASSERT_GE(lines.size(), 3u) << result.err;
    EXPECT_EQ(lines[2], failed_line("解压 uv 失败: Invalid checksum"));
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_FALSE(test::path_exists(uv_exe_));
    expect_no_leftovers();
}

TEST_F(UvBootstrap, AnythingAtUvExeIsTakenWithoutNetwork) {
    test::set_world(R"("down": ["code", "proxy_a", "proxy_b"])");
    test::make_dirs(uv_exe_);  // even a folder
    const auto result = start();
    EXPECT_TRUE(uv_lines(result.err).empty()) << result.err;
    EXPECT_TRUE(test::requests().empty());
    test::remove_tree(uv_exe_);
    test::write_file(uv_exe_, "");
    EXPECT_TRUE(uv_lines(start().err).empty());
}

}  // namespace
}  // namespace vm
