// The uv download's steps called inside the test process, against the local mirror world
// and real files: short time-outs, proxies from the environment, archives made by other
// tools, and the mirror order of the international edition.
#include <windows.h>
#include <winhttp.h>

#include <gtest/gtest.h>

#include "download/download.h"
#include "mirrors/edition.h"
#include "mirrors/network_edition.h"
#include "platform/os_error.h"
#include "support/mirror_world.h"
#include "support/sysrun.h"
#include "uv/uv_acquisition.h"
#include "uv/uv_extract.h"

namespace vm {
namespace {

const std::string kUpstreamUrl = test::kUpstreamBase + test::kUvPath;

// Standard error of this process goes to a file while the object lives.
class StderrCapture {
public:
    explicit StderrCapture(const std::wstring& path) : path_(path), saved_(GetStdHandle(STD_ERROR_HANDLE)) {
        file_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
        SetStdHandle(STD_ERROR_HANDLE, file_);
    }
    ~StderrCapture() { restore(); }
    std::string text() {
        restore();
        return test::read_file(path_).value_or("");
    }

private:
    void restore() {
        if (file_ == INVALID_HANDLE_VALUE) return;
        SetStdHandle(STD_ERROR_HANDLE, saved_);
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }
    std::wstring path_;
    HANDLE saved_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

// Sets environment variables of this process for one test.
class ScopedEnv {
public:
    ScopedEnv(std::initializer_list<std::pair<const wchar_t*, std::wstring>> vars) {
        for (const auto& [name, value] : vars) {
            names_.push_back(name);
            SetEnvironmentVariableW(name, value.c_str());
        }
    }
    ~ScopedEnv() {
        for (const auto* name : names_) SetEnvironmentVariableW(name, nullptr);
    }

private:
    std::vector<const wchar_t*> names_;
};

class UvDownload : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::fresh_dir(L"uvdl-" + test::wide(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        target_ = dir_ + L"\\body.bin";
    }
    std::wstring dir_, target_;
};

platform::HttpSession client(std::uint32_t response_ms = 5000, std::uint32_t read_ms = 5000) {
    auto made = build_download_client({.connect_ms = 5000, .response_ms = response_ms, .read_ms = read_ms});
    if (!made) throw std::runtime_error(platform::describe(made.error()));
    return std::move(*made);
}

TEST_F(UvDownload, BodyArrivesWhole) {
    test::set_world();
    auto http = client();
    auto digest = download_to_file(http, kUpstreamUrl, target_);
    ASSERT_TRUE(digest) << platform::describe(digest.error());
    EXPECT_EQ(test::read_file(target_), test::read_file(test::mirror_archive(L"uv.zip")));
    EXPECT_EQ(*digest, test::file_sha256(test::mirror_archive(L"uv.zip")));

    // The same client serves the next request.
    test::set_world(R"("uv": {"code": {"size": 0}})");
    digest = download_to_file(http, kUpstreamUrl, target_);
    ASSERT_TRUE(digest);
    EXPECT_EQ(test::read_file(target_), "");
    EXPECT_EQ(*digest, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(UvDownload, FailuresBeforeTheBodyCreateNoFile) {
    struct Case {
        const char* what;
        std::string world;
        std::string url;
        std::string error;
    };
    const Case cases[] = {
        {"404", R"("uv": {"code": {"status": 404}})", kUpstreamUrl, "HTTP 404 Not Found"},
        {"unknown status", R"("uv": {"code": {"status": 599}})", kUpstreamUrl, "HTTP 599 <unknown status code>"},
        {"refused", R"("down": ["code"])", kUpstreamUrl, "发起请求失败: " + test::os_text(ERROR_WINHTTP_CANNOT_CONNECT)},
        {"malformed URL", "", test::localhost(test::kMirrorWorldPorts.code_hosting) + "/no-scheme", "发起请求失败: " + test::os_text(ERROR_WINHTTP_UNRECOGNIZED_SCHEME)},
    };
    auto http = client(1500, 1500);
    for (const auto& c : cases) {
        test::set_world(c.world);
        auto digest = download_to_file(http, c.url, target_);
        ASSERT_FALSE(digest) << c.what;
        EXPECT_EQ(platform::describe(digest.error()), c.error) << c.what;
        EXPECT_FALSE(test::path_exists(target_)) << c.what;
    }
}

// Windows reports a time-out as 12002; Wine's WinHTTP passes on the socket's 10060.
bool is_timeout(const LaunchError& error) {
    return error.os_code() == ERROR_WINHTTP_TIMEOUT || error.os_code() == WSAETIMEDOUT;
}

TEST_F(UvDownload, NoResponseHeadWithinTheTimeOut) {
    test::set_world(R"("uv": {"code": {"stall_head": true}})");
    auto http = client(1000, 1000);
    const ULONGLONG started = GetTickCount64();
    auto digest = download_to_file(http, kUpstreamUrl, target_);
    ASSERT_FALSE(digest);
    EXPECT_TRUE(platform::describe(digest.error()).starts_with("发起请求失败: ")) << platform::describe(digest.error());
    EXPECT_TRUE(is_timeout(digest.error())) << platform::describe(digest.error());
    EXPECT_LT(GetTickCount64() - started, 10000u);
    EXPECT_FALSE(test::path_exists(target_));
}

TEST_F(UvDownload, BodyThatStallsFailsWithTheReadTimeOut) {
    test::set_world(R"("uv": {"code": {"size": 1000000, "stall_after": 200000}})");
    auto http = client(5000, 1000);
    const ULONGLONG started = GetTickCount64();
    auto digest = download_to_file(http, kUpstreamUrl, target_);
    ASSERT_FALSE(digest);
    EXPECT_TRUE(is_timeout(digest.error())) << platform::describe(digest.error());
    EXPECT_EQ(platform::describe(digest.error()).find("发起请求失败"), std::string::npos);
    EXPECT_LT(GetTickCount64() - started, 10000u);
    EXPECT_TRUE(test::path_exists(target_));  // the caller removes it
}

TEST_F(UvDownload, BodyCutShortOfItsDeclaredLengthFails) {
    for (const char* rule : {R"({"size": 1000000, "reset_after": 300000})", R"({"size": 1000000, "close_after": 300000})"}) {
        test::set_world(std::string(R"("uv": {"code": )") + rule + "}");
        auto http = client();
        auto digest = download_to_file(http, kUpstreamUrl, target_);
        ASSERT_FALSE(digest) << rule << ": " << test::read_file(target_).value_or("").size() << " bytes taken as the whole body";
        const std::string shown = platform::describe(digest.error());
        const std::string received = std::to_string(test::read_file(target_).value_or("").size());
        // Either the client reports the broken connection, or we find the body short.
        if (!digest.error().os_code()) {
            EXPECT_EQ(shown, "连接在下载完成前中断：收到 " + received + " 字节，应为 1000000 字节") << rule;
        }
    }
}

TEST_F(UvDownload, ProxyFromTheEnvironment) {
    test::set_world();
    {
        // A proxy URL with credentials that cannot be reached: the request goes to it, and
        // the password shows nowhere.
        ScopedEnv env{{L"HTTPS_PROXY", L"http://someone:s3cr3t-word@localhost:9"}};
        auto http = client();
        auto digest = download_to_file(http, kUpstreamUrl, target_);
        ASSERT_FALSE(digest);
        const std::string shown = platform::describe(digest.error());
        EXPECT_TRUE(shown.starts_with("发起请求失败: ")) << shown;
        EXPECT_EQ(shown.find("s3cr3t"), std::string::npos);
        EXPECT_TRUE(test::requests().empty());
    }
    {
        // NO_PROXY takes the host out again.
        ScopedEnv env{{L"https_proxy", L"http://localhost:9"}, {L"NO_PROXY", L"example.org, localhost"}};
        auto http = client();
        auto digest = download_to_file(http, kUpstreamUrl, target_);
        EXPECT_TRUE(digest) << platform::describe(digest.error());
    }
}

TEST_F(UvDownload, BodyOverTheLimitStopsThere) {
    // A mirror that never stops sending: the download ends at the limit (small here, so that
    // the test is quick) with its message, and no more than the limit reached the disk.
    test::set_world(R"("uv": {"code": {"endless": true}})");
    auto http = client();
    constexpr std::uint64_t kLimit = 8 * 1024 * 1024;
    auto digest = download_to_file(http, kUpstreamUrl, target_, kLimit);
    ASSERT_FALSE(digest);
    EXPECT_EQ(platform::describe(digest.error()), "下载内容过大：超过上限 8388608 字节，已停止");
    const auto written = test::read_file(target_);
    ASSERT_TRUE(written.has_value());
    EXPECT_LE(written->size(), kLimit);
    EXPECT_GE(written->size(), kLimit - 65536);

    // A declared length over the limit fails on the head: no file at all.
    test::set_world(R"("uv": {"code": {"size": 1000, "declare": 300000000}})");
    digest = download_to_file(http, kUpstreamUrl, target_ + L"2");
    ASSERT_FALSE(digest);
    EXPECT_EQ(platform::describe(digest.error()), "下载内容过大：声明 300000000 字节，超过上限 268435456 字节");
    EXPECT_FALSE(test::path_exists(target_ + L"2"));
}

TEST_F(UvDownload, HttpsProxyTunnelsTheDownload) {
    // The mirror world's HTTP proxy. Named by address: Wine's WinHTTP skips the
    // CONNECT when proxy and server have the same host name, whatever their ports.
    test::set_world();
    {
        ScopedEnv env{{L"HTTPS_PROXY", L"http://127.0.0.1:" + std::to_wstring(test::kMirrorWorldProxyPort)}};
        auto http = client();
        auto digest = download_to_file(http, kUpstreamUrl, target_);
        ASSERT_TRUE(digest) << platform::describe(digest.error());
        EXPECT_EQ(test::read_file(target_), test::read_file(test::mirror_archive(L"uv.zip")));
        const auto log = test::requests();
        ASSERT_EQ(log.size(), 2u);
        const std::string tunnelled = R"("role": "http_proxy", "path": ")" + test::localhost(test::kMirrorWorldPorts.code_hosting) + "\"";
        EXPECT_NE(log[0].find(tunnelled), std::string::npos) << log[0];
        EXPECT_NE(log[1].find(R"("role": "code")"), std::string::npos) << log[1];
    }
}

// A case of its own, so that no tunnel of another case is left in this process's connection
// pool to carry the request past the proxy's check.
TEST_F(UvDownload, ProxyThatRefusesTheCredentialsFailsTheDownloadWithoutShowingThem) {
    // The proxy wants other credentials than the URL's: the download goes to the proxy and
    // nowhere else, so it fails, and the password shows nowhere in the error. (Wine's WinHTTP
    // neither reports a 407 to a CONNECT nor sends credentials; Windows sends the URL's once
    // and gets the 407 again.)
    test::set_world(R"("proxy_auth": "us er:pa:ss")");
    ScopedEnv env{{L"HTTPS_PROXY", L"http://us%20er:pa%3As3cr3t@127.0.0.1:" + std::to_wstring(test::kMirrorWorldProxyPort)}};
    auto http = client();
    auto digest = download_to_file(http, kUpstreamUrl, target_);
    ASSERT_FALSE(digest) << "the proxy refuses these credentials";
    EXPECT_EQ(platform::describe(digest.error()).find("s3cr3t"), std::string::npos) << platform::describe(digest.error());
    const auto log = test::requests();
    ASSERT_FALSE(log.empty());
    for (const auto& line : log) EXPECT_NE(line.find(R"("role": "http_proxy")"), std::string::npos) << line;
}

TEST_F(UvDownload, ArchivesMadeByOtherToolsExtract) {
    const std::string payload = test::read_file(test::mirror_archive(L"payload.bin")).value();
    struct Case {
        const wchar_t* archive;
        std::string expected;  // the bytes of uv.exe, or the error
        bool ok;
    };
    const Case cases[] = {
        {L"infozip.zip", payload, true},
        {L"infozip-stored.zip", payload, true},
        {L"7zip.zip", payload, true},
        {L"bsdtar.zip", payload, true},
        {L"python-zip64.zip", payload, true},
        {L"backslash.zip", payload, true},
        {L"first-match.zip", payload, true},
        {L"empty-uv.zip", "", true},
        {L"encrypted.zip", "解压 uv 失败: unsupported Zip archive: Password required to decrypt file", false},
        {L"encrypted-first.zip", "解压 uv 失败: unsupported Zip archive: Password required to decrypt file", false},
        {L"bzip2.zip", "解压 uv 失败: unsupported Zip archive: Compression method not supported", false},
        {L"crc.zip", "解压 uv 失败: Invalid checksum", false},
        {L"corrupt-deflate.zip", "解压 uv 失败: corrupt deflate stream", false},
        {L"truncated.zip", "解压 uv 失败: invalid Zip archive: Could not find central directory end", false},
        {L"not-a-zip.html", "解压 uv 失败: invalid Zip archive: Could not find central directory end", false},
        {L"no-uv.zip", "解压 uv 失败: zip 中未找到 uv.exe", false},
        {L"missing.zip", "解压 uv 失败: " + test::os_text(ERROR_FILE_NOT_FOUND), false},
    };
    const std::wstring uv_exe = dir_ + L"\\uv.exe";
    for (const auto& c : cases) {
        SCOPED_TRACE(test::utf8(c.archive));
        test::remove_tree(uv_exe);
        auto extracted = extract_uv_exe(test::mirror_archive(c.archive), uv_exe);
        if (c.ok) {
            ASSERT_TRUE(extracted) << platform::describe(extracted.error());
            EXPECT_EQ(test::read_file(uv_exe), c.expected);
        } else {
            ASSERT_FALSE(extracted);
            EXPECT_EQ(platform::describe(extracted.error()), c.expected);
            EXPECT_FALSE(test::path_exists(uv_exe));
        }
        EXPECT_FALSE(test::path_exists(partial_name(uv_exe)));
        // The archive is closed again: it can be deleted at once.
        if (test::path_exists(test::mirror_archive(c.archive))) {
            const std::wstring copy = dir_ + L"\\copy.zip";
            test::copy_file(test::mirror_archive(c.archive), copy);
            (void)extract_uv_exe(copy, uv_exe);
            EXPECT_TRUE(DeleteFileW(copy.c_str()));
        }
    }
}

TEST_F(UvDownload, ExtractionReplacesAnOldToolAndCannotWriteBelowAFile) {
    const std::wstring uv_exe = dir_ + L"\\uv.exe";
    test::write_file(uv_exe, "old");
    ASSERT_TRUE(extract_uv_exe(test::mirror_archive(L"infozip.zip"), uv_exe));
    EXPECT_EQ(test::read_file(uv_exe), test::read_file(test::mirror_archive(L"payload.bin")));

    test::write_file(dir_ + L"\\file", "");
    auto below = extract_uv_exe(test::mirror_archive(L"infozip.zip"), dir_ + L"\\file\\uv.exe");
    ASSERT_FALSE(below);
    EXPECT_EQ(platform::describe(below.error()), "解压 uv 失败: " + test::os_text(ERROR_PATH_NOT_FOUND));
}

TEST_F(UvDownload, InternationalEditionTriesUpstreamFirst) {
    test::set_world(R"("uv": {"code": {"status": 404}, "proxy_a": {"status": 404}})");
    const std::wstring data_dir = dir_ + L"\\data";
    StderrCapture capture(dir_ + L"\\stderr.txt");
    PreparationLock preparation(data_dir);
    NetworkEdition network([] { return profiles_for(Edition::International); });
    auto uv = ensure_uv(data_dir, OfflineFolder{}, network, preparation);
    const std::string err = capture.text();
    ASSERT_TRUE(uv) << platform::describe(uv.error()) << err;
    EXPECT_EQ(*uv, data_dir + L"\\uv\\uv.exe");
    const std::string attempt = "[Vellumorph] 首次运行（国际网络优先），正在下载 uv 0.11.28 ...\n";
    const std::string expected_start =
        attempt + "[Vellumorph]   镜像: " + test::kUpstreamBase + "\n" + "[Vellumorph]   该镜像失败，尝试下一个: 镜像 " +
        test::kUpstreamBase + " 下载失败: HTTP 404 Not Found\n" + attempt + "[Vellumorph]   镜像: " + test::kProxyABase + "\n" +
        "[Vellumorph]   该镜像失败，尝试下一个: 镜像 " + test::kProxyABase + " 下载失败: HTTP 404 Not Found\n" + attempt +
        "[Vellumorph]   镜像: " + test::kProxyBBase + "\n";
    EXPECT_TRUE(err.starts_with(expected_start)) << err;
    EXPECT_TRUE(err.ends_with("[Vellumorph] uv 就绪: " + test::utf8(*uv) + "\n")) << err;
    EXPECT_EQ(test::folder_names(data_dir + L"\\uv"), (std::vector<std::wstring>{L"uv.exe", L"uv.version"}));
}

TEST_F(UvDownload, EmptyCandidateListAndUnwritableUvDir) {
    const EditionProfile none{"国内", {}, "", ""};
    PreparationLock data_preparation(dir_ + L"\\data");
    NetworkEdition nowhere([&none] { return EditionProfiles{&none, &none}; });
    auto uv = ensure_uv(dir_ + L"\\data", OfflineFolder{}, nowhere, data_preparation);
    ASSERT_FALSE(uv);
    EXPECT_EQ(platform::describe(uv.error()), "所有 uv 镜像均失败，请检查网络");

    test::write_file(dir_ + L"\\blocked", "");
    PreparationLock blocked_preparation(dir_ + L"\\blocked");
    NetworkEdition domestic([] { return profiles_for(Edition::Domestic); });
    uv = ensure_uv(dir_ + L"\\blocked", OfflineFolder{}, domestic, blocked_preparation);
    ASSERT_FALSE(uv);
    EXPECT_EQ(platform::describe(uv.error()), test::os_text(ERROR_ALREADY_EXISTS));
}

}  // namespace
}  // namespace vm
