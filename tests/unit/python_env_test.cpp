// The pure decisions of the Python environment and the app launch.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "base/path_order.h"
#include "base/text.h"
#include "launcher/app_launch_rules.h"
#include "python/managed_python_rules.h"
#include "python/venv_rules.h"
#include "sources/source_stamp.h"
#include "uv/uv_settings_rules.h"

namespace vm {
namespace {

TEST(PathOrder, ComparesComponentByComponentByBytes) {
    struct Case { std::string_view a, b; bool less; };
    constexpr Case kCases[] = {
        {"a\\b.py", "a.py", true},    // component "a" is a prefix of "a.py"
        {"a.py", "a\\b.py", false},
        {"b-10", "b-2", true},        // bytes, not numbers
        {"B-1", "a-1", true},         // upper case before lower case
        {"a", "a\\b", true},          // all components match the start: shorter first
        {"a\\b", "a", false},
        {"a", "a", false},
        {"x\\\xc3\xa9", "x\\z", false},  // UTF-8 bytes above 0x7F sort after ASCII
        {"x\\z", "x\\\xc3\xa9", true},
        {"pkg\\sub\\mod.py", "pkg\\sub.py", true},
    };
    for (const auto& c : kCases) EXPECT_EQ(path_component_less(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(PathOrder, SortsWidePathsByTheirUtf8Form) {
    std::vector<std::wstring> paths = {L"P\\b-2\\python.exe", L"P\\a-1\\python.exe", L"P\\b-10\\python.exe",
                                       L"P\\B-1\\python.exe", L"P\\\u00e9\\python.exe"};
    sort_paths(paths);
    const std::vector<std::wstring> expected = {L"P\\B-1\\python.exe", L"P\\a-1\\python.exe", L"P\\b-10\\python.exe",
                                                L"P\\b-2\\python.exe", L"P\\\u00e9\\python.exe"};
    EXPECT_EQ(paths, expected);
}

TEST(CacheChoice, DriveLetterOfPlainAndVerbatimPaths) {
    struct Case { std::wstring_view path; wchar_t letter; };
    constexpr Case kCases[] = {
        {L"D:\\x\\.kestrune\\vellumorph", L'D'}, {L"d:\\x", L'd'}, {L"\\\\?\\e:\\x", L'e'}, {L"\\\\?\\E:", L'E'},
        {L"C:relative", L'C'},
        {L"\\\\server\\share\\x", 0}, {L"\\\\?\\UNC\\server\\share", 0}, {L"relative\\x", 0}, {L"", 0},
        {L"1:\\x", 0}, {L"\\\\?\\D:x", 0}, {L"\\\\.\\D:\\x", 0}, {L"\\x", 0},
    };
    for (const auto& c : kCases) {
        const auto letter = drive_letter(c.path);
        EXPECT_EQ(letter.value_or(0), c.letter) << to_utf8(c.path);
    }
}

TEST(CacheChoice, CandidatesOnTheSameDriveInOrder) {
    struct Case {
        std::wstring data_dir;
        std::optional<std::wstring> local_app_data;
        std::vector<std::wstring> expected;
    };
    const std::wstring bad_utf16(L"C:\\Users\\\xD800x");
    const Case kCases[] = {
        {L"D:\\app\\.kestrune\\vellumorph", L"C:\\Users\\u\\AppData\\Local", {L"D:\\UV_CACHE"}},
        {L"C:\\app\\.kestrune\\vellumorph", L"c:\\Users\\u\\AppData\\Local", {L"C:\\UV_CACHE", L"c:\\Users\\u\\AppData\\Local\\UV_CACHE"}},
        {L"d:\\app", L"\\\\?\\D:\\Local", {L"d:\\UV_CACHE", L"\\\\?\\D:\\Local\\UV_CACHE"}},  // letter kept as written
        {L"\\\\?\\C:\\app", L"C:\\Local\\", {L"C:\\UV_CACHE", L"C:\\Local\\UV_CACHE"}},
        {L"\\\\server\\share\\app", L"C:\\Local", {}},
        {L"C:\\app", std::nullopt, {L"C:\\UV_CACHE"}},
        {L"C:\\app", L"", {L"C:\\UV_CACHE"}},  // empty: a relative "UV_CACHE" fails the test
        {L"C:\\app", L"Local", {L"C:\\UV_CACHE"}},
        {L"C:\\app", bad_utf16, {L"C:\\UV_CACHE"}},
        {L"relative\\app", L"C:\\Local", {}},
    };
    for (const auto& c : kCases) {
        const std::vector<std::wstring> expected = c.expected;
        EXPECT_EQ(shared_cache_candidates(c.data_dir, c.local_app_data), expected) << to_utf8(c.data_dir);
    }
    EXPECT_EQ(probe_file_name(4312), L".write-probe-4312");
}

TEST(UvSettings, UvTrustsWindowsCertificatesUnlessTheUserChose) {
    struct Case { std::vector<std::wstring> entries; bool added; };
    const Case kCases[] = {
        {{}, true},
        {{L"PATH=C:\\Windows", L"=C:=C:\\x"}, true},
        {{L"UV_SYSTEM_CERTS=false"}, false},
        {{L"UV_NATIVE_TLS=1"}, false},
        {{L"uv_native_tls=true"}, false},          // names compare without regard to case
        {{L"UV_SYSTEM_CERTS="}, false},            // an empty value is a choice too
        {{L"UV_SYSTEM_CERTS_EXTRA=1", L"UV_NATIVE_TLS_X=1", L"UV_SYSTEM_CERT=1"}, true},
        {{L"X=UV_NATIVE_TLS=1"}, true},            // only the name counts
        {{L"=UV_NATIVE_TLS=1"}, true},             // a hidden entry's name starts with '='
    };
    for (const auto& c : kCases) {
        const auto trust = certificate_trust(c.entries);
        ASSERT_EQ(trust.has_value(), c.added) << (c.entries.empty() ? "" : to_utf8(c.entries[0]));
        if (trust) {
            EXPECT_EQ(trust->name, L"UV_SYSTEM_CERTS");
            EXPECT_EQ(trust->value, L"true");
        }
    }
}

TEST(SourceStamp, WorkedValues) {
    SourceHasher empty;
    EXPECT_EQ(hex16(empty.value()), "cbf29ce484222325");
    SourceHasher one;
    one.feed_file_header("a.py", 3);
    one.feed(std::string_view("abc"));
    EXPECT_EQ(hex16(one.value()), "57ed91e312e83fd0");
    EXPECT_EQ(stamp_text(L"\\\\?\\C:\\x\\apps\\vellumorph", one.value()), "\\\\?\\C:\\x\\apps\\vellumorph\n57ed91e312e83fd0");
    EXPECT_EQ(hex16(0x1), "0000000000000001");
}

TEST(SourceStamp, FeedingInPiecesEqualsFeedingWhole) {
    std::string bytes(1000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    SourceHasher whole, pieces;
    whole.feed(std::string_view(bytes));
    for (std::size_t i = 0; i < bytes.size(); i += 33) pieces.feed(std::string_view(bytes).substr(i, 33));
    EXPECT_EQ(whole.value(), pieces.value());
    // One byte by hand: (h ^ b) * 0x1000000001B3.
    SourceHasher byte;
    byte.feed_byte(0x61);
    EXPECT_EQ(byte.value(), (0xCBF29CE484222325ull ^ 0x61) * 0x1000000001B3ull);
}

TEST(SourceStamp, ExcludedNames) {
    struct Case { std::string_view name; bool folder_out, file_out; };
    constexpr Case kCases[] = {
        {".venv", true, false}, {"__pycache__", true, false}, {".git", true, false}, {"dist", true, false},
        {"build", true, false}, {"x.egg-info", true, false}, {".egg-info", true, false}, {"uv.lock", false, true},
        {"m.pyc", false, true}, {"m.pyo", false, true}, {".pyc", false, true},
        {"Build", false, false}, {"DIST", false, false}, {".Git", false, false}, {"x.egg-info2", false, false},
        {"m.PYC", false, false}, {"m.py", false, false}, {"uv.lock.bak", false, false}, {"src", false, false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(is_excluded_folder(c.name), c.folder_out) << c.name;
        EXPECT_EQ(is_excluded_file(c.name), c.file_out) << c.name;
    }
}

// A made-up tree: folder path -> entries; a folder missing from the map cannot be listed.
FolderLister tree(std::map<std::wstring, std::vector<ListedEntry>> folders) {
    return [folders = std::move(folders)](const std::wstring& folder) -> std::optional<std::vector<ListedEntry>> {
        const auto found = folders.find(folder);
        if (found == folders.end()) return std::nullopt;
        return found->second;
    };
}

TEST(SourceStamp, WalkRecordsCoveredFilesInComponentOrder) {
    const auto list = tree({
        {L"R", {{L"a.py", false}, {L"a", true}, {L"dist", false}, {L"uv.lock", true}, {L"pkg", true}, {L"build", true},
                {L"x.egg-info", true}, {L"locked", true}, {L"m.pyc", false}, {L"uv.lock", false}}},
        {L"R\\a", {{L"b.py", false}}},
        {L"R\\uv.lock", {{L"inside.py", false}}},
        {L"R\\pkg", {{L"__pycache__", true}, {L"sub", true}, {L"mod.py", false}, {L".git", true}}},
        {L"R\\pkg\\sub", {{L"mod.py", false}, {L"m.pyo", false}, {L"empty", true}}},
        {L"R\\pkg\\sub\\empty", {}},
        {L"R\\pkg\\__pycache__", {{L"mod.cpython-313.pyc", false}, {L"x.py", false}}},
        {L"R\\pkg\\.git", {{L"HEAD", false}}},
        {L"R\\build", {{L"x.py", false}}},
        {L"R\\x.egg-info", {{L"PKG-INFO", false}}},
        // R\locked cannot be listed: it contributes nothing.
    });
    std::vector<std::string> keys;
    std::vector<std::wstring> relative;
    for (const auto& f : collect_source_files(L"R", list)) {
        keys.push_back(f.key);
        relative.push_back(f.relative);
    }
    const std::vector<std::string> expected = {"a\\b.py", "a.py", "dist", "pkg\\mod.py", "pkg\\sub\\mod.py", "uv.lock\\inside.py"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(relative[3], L"pkg\\mod.py");
    EXPECT_TRUE(collect_source_files(L"missing", list).empty());
}

TEST(SourceStamp, IllFormedNamesAreKeyedWithReplacementAndOpenedAsListed) {
    const std::wstring odd = std::wstring(L"n") + static_cast<wchar_t>(0xDC00) + L".py";
    const auto files = collect_source_files(L"R", tree({{L"R", {{odd, false}}}}));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].key, "n\xEF\xBF\xBD.py");
    EXPECT_EQ(files[0].relative, odd);
}

TEST(LaunchPlan, ModeRule) {
    struct Case { std::vector<std::wstring> args; LaunchMode mode; };
    const Case kCases[] = {
        {{}, LaunchMode::gui},
        {{L"gui"}, LaunchMode::gui},
        {{L"gui", L"--debug"}, LaunchMode::gui},
        {{L"GUI"}, LaunchMode::console},
        {{L"--gui"}, LaunchMode::console},
        {{L" gui"}, LaunchMode::console},
        {{L"gui "}, LaunchMode::console},
        {{L""}, LaunchMode::console},
        {{L"convert", L"a b"}, LaunchMode::console},
    };
    for (const auto& c : kCases) EXPECT_EQ(choose_launch_mode(c.args), c.mode) << c.args.size();
}

TEST(LaunchPlan, ConsoleIsReleasedOnlyWhenTheLauncherIsAlone) {
    struct Case { std::uint32_t count; bool release; };
    constexpr Case kCases[] = {{0, false}, {1, true}, {2, false}, {3, false}};
    for (const auto& c : kCases) EXPECT_EQ(should_release_console(c.count), c.release) << c.count;
}

TEST(LaunchPlan, Commands) {
    const std::vector<std::wstring> none;
    const auto gui = gui_command(L"D\\python\\cp\\pythonw.exe", L"D\\venv", none);
    EXPECT_EQ(gui.program, L"D\\python\\cp\\pythonw.exe");
    EXPECT_EQ(gui.arguments, (std::vector<std::wstring>{L"-m", L"vellumorph_app", L"gui"}));
    ASSERT_EQ(gui.environment_changes.size(), 1u);
    EXPECT_EQ(gui.environment_changes[0].name, L"__PYVENV_LAUNCHER__");
    EXPECT_EQ(gui.environment_changes[0].value, L"D\\venv\\Scripts\\pythonw.exe");
    EXPECT_EQ(gui.std_in, Stream::null_device);
    EXPECT_EQ(gui.std_out, Stream::null_device);
    EXPECT_EQ(gui.std_err, Stream::null_device);
    EXPECT_EQ(gui.creation_flags, 0x08000000u);
    EXPECT_EQ(gui.role, ChildRole::windowed_app);

    const std::vector<std::wstring> debug = {L"gui", L"--debug"};
    EXPECT_EQ(gui_command(L"w.exe", L"V", debug).arguments, (std::vector<std::wstring>{L"-m", L"vellumorph_app", L"gui", L"--debug"}));

    const std::vector<std::wstring> convert = {L"convert", L"a b"};
    const auto console = console_command(L"D\\venv\\Scripts\\python.exe", convert);
    EXPECT_EQ(console.program, L"D\\venv\\Scripts\\python.exe");
    EXPECT_EQ(console.arguments, (std::vector<std::wstring>{L"-m", L"vellumorph_app", L"convert", L"a b"}));
    EXPECT_TRUE(console.environment_changes.empty());
    EXPECT_EQ(console.std_in, Stream::inherit);
    EXPECT_EQ(console.creation_flags, 0u);
    EXPECT_EQ(console.role, ChildRole::console_app);
    EXPECT_EQ(console_command(L"p", none).arguments, (std::vector<std::wstring>{L"-m", L"vellumorph_app"}));
}

// The app's Python version setting against the versions of interpreters and environments.
TEST(PythonVersion, WhichVersionServesTheSetting) {
    struct Case { std::string_view version, wanted; bool interpreter, environment; };
    constexpr Case kCases[] = {
        {"3.13.14", "3.13", true, true},
        {"3.13.0rc1", "3.13", true, true},
        {"3.13", "3.13", true, true},         // uv's link to the newest 3.13.Y
        {"3.12.9", "3.13", false, false},
        {"3.130.1", "3.13", false, false},
        {"3.1.5", "3.13", false, false},
        {"3.13.14", "3.13.14", true, true},
        {"3.13.1", "3.13.14", false, false},
        {"3.13.140", "3.13.14", false, false},
        {"3.13", "3.13.14", false, true},     // an environment that follows the link
        {"3.12", "3.13.14", false, false},
        {"", "3.13", false, false},
        {"3.13.14", "", false, false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(python_version_serves(c.version, c.wanted), c.interpreter) << c.version << " for " << c.wanted;
        EXPECT_EQ(environment_serves(c.version, c.wanted), c.environment) << c.version << " for " << c.wanted;
    }
}

TEST(PythonVersion, VersionOfAnInterpreterFolder) {
    struct Case { std::wstring_view folder; std::optional<std::string> version; };
    const Case kCases[] = {
        {L"cpython-3.13.14-windows-x86_64-none", "3.13.14"},
        {L"cpython-3.13-windows-x86_64-none", "3.13"},
        {L"cpython-3.12.12-windows-x86_64-none", "3.12.12"},
        {L"cpython-3.13.14+freethreaded-windows-x86_64-none", std::nullopt},
        {L"cpython-3.13.14+debug-windows-x86_64-none", std::nullopt},
        {L"pypy-3.10.14-windows-x86_64-none", std::nullopt},
        {L"cpython-", std::nullopt},
        {L"cpython--windows", std::nullopt},
        {L"cpython-3.13.14", std::nullopt},
        {L"B-1", std::nullopt},
        {L".temp", std::nullopt},
    };
    for (const auto& c : kCases) EXPECT_EQ(interpreter_folder_version(c.folder), c.version) << to_utf8(c.folder);
}

TEST(PythonVersion, RecordedInPyvenvCfg) {
    struct Case { std::string_view text; std::optional<std::string> version; };
    const Case kCases[] = {
        // As uv writes it, with or without its minor-version link.
        {"home = C:\\d\\python\\cpython-3.13.14-windows-x86_64-none\nimplementation = CPython\nuv = 0.11.28\n"
         "version_info = 3.13.14\ninclude-system-site-packages = false\n", "3.13.14"},
        {"home = C:\\d\\python\\cpython-3.13-windows-x86_64-none\r\nversion_info = 3.13\r\n", "3.13"},
        // As CPython's venv writes it.
        {"home = C:\\Python312\ninclude-system-site-packages = false\nversion = 3.12.9\n", "3.12.9"},
        {"version = 3.12.9\nversion_info = 3.13.1\n", "3.13.1"},
        {"version_info=3.13.2", "3.13.2"},
        {"version_info = 3.13.3\nversion_info = 3.12.1\n", "3.13.3"},
        {"home = C:\\x\n", std::nullopt},
        {"version_info = \n", std::nullopt},
        {"", std::nullopt},
        {"prompt = version_info = 3.11\n", std::nullopt},
    };
    for (const auto& c : kCases) EXPECT_EQ(recorded_python_version(c.text), c.version) << c.text;
}

}  // namespace
}  // namespace vm
