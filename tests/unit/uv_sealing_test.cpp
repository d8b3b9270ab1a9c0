// uv sealed: which inherited UV_* variables reach uv, and the environment block without them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "start/environment_block.h"
#include "uv/uv_settings_rules.h"

namespace vm {
namespace {

// Every UV_* variable but those that say how to reach the network goes, whatever the case of
// its name; other variables are not the filter's.
TEST(UvSealing, OnlyWhatSaysHowToReachTheNetworkPasses) {
    struct Case {
        std::wstring entry;
        bool removed;
    };
    const Case cases[] = {
        // Trust, time-outs, retries.
        {L"UV_SYSTEM_CERTS=false", false},
        {L"uv_native_tls=1", false},
        {L"UV_HTTP_TIMEOUT=120", false},
        {L"UV_REQUEST_TIMEOUT=120", false},
        {L"UV_HTTP_CONNECT_TIMEOUT=30", false},
        {L"UV_UPLOAD_HTTP_TIMEOUT=900", false},
        {L"UV_HTTP_RETRIES=5", false},
        // What is installed, from where, whether TLS is checked, where things go.
        {L"UV_OFFLINE=1", true},
        {L"UV_INDEX=https://other.example/simple", true},
        {L"UV_INDEX_URL=https://other.example/simple", true},
        {L"UV_EXTRA_INDEX_URL=https://other.example/simple", true},
        {L"UV_DEFAULT_INDEX=https://other.example/simple", true},
        {L"UV_FIND_LINKS=C:\\wheels", true},
        {L"UV_PYTHON=C:\\Python313\\python.exe", true},
        {L"UV_PYTHON_PREFERENCE=only-system", true},
        {L"UV_PYTHON_DOWNLOADS=never", true},
        {L"UV_PYTHON_INSTALL_MIRROR=https://other.example/python", true},
        {L"UV_PYTHON_DOWNLOADS_JSON_URL=https://other.example/list.json", true},
        {L"UV_NO_CACHE=1", true},
        {L"UV_CACHE_DIR=C:\\elsewhere", true},
        {L"UV_INSECURE_HOST=repo.example.com", true},
        {L"UV_CONFIG_FILE=C:\\Users\\me\\uv.toml", true},
        {L"UV_NO_CONFIG=0", true},
        {L"UV_KEYRING_PROVIDER=subprocess", true},
        {L"UV_CONCURRENT_DOWNLOADS=1", true},
        {L"Uv_Index_Strategy=unsafe-best-match", true},
        {L"UV_=x", true},
        {L"UV_INDEX_CORP_PASSWORD=secret", true},
        {L"UV_HTTP_TIMEOUTS=1", true},  // a name that merely begins like one that passes
        // Not UV_*: the proxy and certificate settings, and the rest of the environment.
        {L"HTTPS_PROXY=http://proxy:3128", false},
        {L"NO_PROXY=.corp", false},
        {L"SSL_CERT_FILE=C:\\corp-ca.pem", false},
        {L"UV=C:\\uv.exe", false},
        {L"UVX_THING=1", false},
        {L"PATH=C:\\Windows", false},
        {L"=C:=C:\\work", false},
    };
    for (const auto& c : cases) {
        const std::vector<std::wstring> entries = {c.entry};
        const auto strays = stray_uv_variables(entries);
        const std::wstring name = c.entry.substr(0, c.entry.find(L'=', 1));
        EXPECT_EQ(strays, c.removed ? std::vector<std::wstring>{name} : std::vector<std::wstring>{}) << std::string(c.entry.begin(), c.entry.end());
    }
}

TEST(UvSealing, RemovedVariablesLeaveTheBlockBeforeTheChanges) {
    const std::vector<std::wstring> current = {L"Path=C:\\bin", L"uv_offline=1", L"UV_INDEX=https://x", L"UV_HTTP_TIMEOUT=60",
                                               L"UV_DEFAULT_INDEX=https://mine"};
    const auto strays = stray_uv_variables(current);
    EXPECT_EQ(strays, (std::vector<std::wstring>{L"uv_offline", L"UV_INDEX", L"UV_DEFAULT_INDEX"}));
    const std::vector<EnvChange> changes = {{L"UV_NO_CONFIG", L"1"}, {L"UV_DEFAULT_INDEX", L"https://company/simple"}};
    const std::wstring block = build_environment_block(current, changes, strays);
    using namespace std::string_literals;
    EXPECT_EQ(block, L"Path=C:\\bin\0UV_DEFAULT_INDEX=https://company/simple\0UV_HTTP_TIMEOUT=60\0UV_NO_CONFIG=1\0\0"s);
}

}  // namespace
}  // namespace vm
