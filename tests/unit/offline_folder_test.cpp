// The file URL that names the offline folder's interpreter mirror to uv, for every form an
// executable's folder can take.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "offline/offline_folder_rules.h"

namespace vm {
namespace {

TEST(OfflineFolder, FileUrlOfEveryFormOfFolder) {
    struct Case {
        std::wstring folder;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {L"C:\\Vellumorph\\kestrune-offline\\python", "file:///C:/Vellumorph/kestrune-offline/python"},
        {L"d:\\x\\", "file:///d:/x"},
        {L"C:\\", "file:///C:"},
        {L"\\\\?\\C:\\Vellumorph\\python", "file:///C:/Vellumorph/python"},
        {L"\\\\.\\C:\\Vellumorph\\python", "file:///C:/Vellumorph/python"},
        {L"\\\\server\\share\\Vellumorph\\python", "file://server/share/Vellumorph/python"},
        {L"\\\\?\\UNC\\server\\share\\Vellumorph\\python", "file://server/share/Vellumorph/python"},
        {L"\\\\?\\unc\\server\\share\\python", "file://server/share/python"},
        // A URL reader drops the host "localhost", and with it the share.
        {L"\\\\localhost\\C$\\Vellumorph\\python", "file://127.0.0.1/C%24/Vellumorph/python"},
        {L"\\\\?\\UNC\\LocalHost\\share\\python", "file://127.0.0.1/share/python"},
        // Everything outside the unreserved characters is encoded, byte by byte of UTF-8.
        {L"C:\\My Apps\\a#b%c&d;e\\python", "file:///C:/My%20Apps/a%23b%25c%26d%3Be/python"},
        {L"C:\\\u8f6f\u4ef6\\python", "file:///C:/%E8%BD%AF%E4%BB%B6/python"},
        {L"C:\\a?b\\[c]@d+e=f,g!h'i(j)k*l$m~n_o-p.q", "file:///C:/a%3Fb/%5Bc%5D%40d%2Be%3Df%2Cg%21h%27i%28j%29k%2Al%24m~n_o-p.q"},
        {L"C:\\x:y\\python", "file:///C:/x%3Ay/python"},
        // Verbatim names that the plain form keeps as they are.
        {L"\\\\?\\C:\\a.b\\ c\\...x\\python", "file:///C:/a.b/%20c/...x/python"},
        // No file URL names these.
        {L"relative\\python", std::nullopt},
        {L"\\rooted\\python", std::nullopt},
        {L"C:relative", std::nullopt},
        {L"", std::nullopt},
        {L"\\\\?\\Volume{0a1b2c3d-0000-0000-0000-000000000000}\\python", std::nullopt},
        {L"\\\\server", std::nullopt},
        {L"\\\\server\\", std::nullopt},
        {L"\\\\?\\UNC\\", std::nullopt},
        {std::wstring(L"C:\\a") + wchar_t(0xD800) + L"\\python", std::nullopt},
        // uv would read these back as another folder: a server outside ASCII becomes an IDNA
        // name, and the plain form drops a dot or a space that ends a verbatim component.
        {L"\\\\s\u00e9rver\\share\\python", std::nullopt},
        {L"\\\\?\\UNC\\\u670d\u52a1\u5668\\share\\python", std::nullopt},
        {L"\\\\ser ver\\share\\python", std::nullopt},
        {L"\\\\?\\C:\\Vellumorph.\\python", std::nullopt},
        {L"\\\\?\\C:\\Vellumorph \\python", std::nullopt},
        {L"\\\\?\\C:\\Vellumorph\\python.", std::nullopt},
        {L"\\\\?\\C:\\a\\..\\python", std::nullopt},
        {L"\\\\?\\C:\\a\\.\\python", std::nullopt},
        {L"\\\\?\\UNC\\server\\share.\\python", std::nullopt},
        {L"\\\\?\\C:\\a/b\\python", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_url(c.folder), c.url) << std::string(c.folder.begin(), c.folder.end());
    }
}

TEST(OfflineFolder, LinesNameTheFolder) {
    EXPECT_EQ(offline_attempt_text("安装依赖"), "使用离线目录 kestrune-offline 安装依赖 ...");
    EXPECT_EQ(offline_exit_text("安装 Python 3.13", 0xC0000005), "安装 Python 3.13失败（离线目录 kestrune-offline，退出码 -1073741819），改用网络 ...");
    EXPECT_EQ(offline_failure_text("安装 uv 0.11.28", "解压 uv 失败: zip 中未找到 uv.exe"),
              "安装 uv 0.11.28失败（离线目录 kestrune-offline），改用网络: 解压 uv 失败: zip 中未找到 uv.exe");
    EXPECT_EQ(offline_unreachable_text("python", "\\\\?\\C:\\x.\\kestrune-offline\\python"),
              "离线目录 kestrune-offline 的 python 不能交给 uv（uv 会把 \\\\?\\C:\\x.\\kestrune-offline\\python 读成另一个位置），改用网络 ...");
}

}  // namespace
}  // namespace vm
