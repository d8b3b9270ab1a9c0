// The sources' fingerprint with its index, on real folders and files: whatever is changed,
// the outcome equals the full fingerprint's, and an unchanged tree is taken from the index.
// Also what a listing with sizes and times reports, against what the file itself says.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/file.h"
#include "platform/listing.h"
#include "platform/os_error.h"
#include "sources/fingerprint.h"
#include "support/sysrun.h"

namespace vm {
namespace {

constexpr std::uint64_t kMinute = 60ull * 10'000'000;

std::uint64_t now() {
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
}

FILETIME file_time(std::uint64_t t) { return {static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)}; }

std::uint64_t write_time_of(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    return (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
}

void set_write_time(const std::wstring& path, std::uint64_t t) {
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const FILETIME time = file_time(t);
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &time));
    CloseHandle(h);
}

class SourceIndexFiles : public ::testing::Test {
protected:
    void SetUp() override { use(test::fresh_dir(L"index-" + test::wide(::testing::UnitTest::GetInstance()->current_test_info()->name()))); }

    // The sources in `app` (emptied first), the index beside them.
    void use(const std::wstring& app) {
        app_ = app;
        test::remove_tree(app_);
        test::make_dirs(app_);
        index_ = app_ + L".index";
        test::remove_tree(index_);
        for (const auto& [relative, bytes] : std::vector<std::pair<std::wstring, std::string>>{
                 {L"pyproject.toml", "[project]\n"},
                 {L"pkg\\__init__.py", ""},
                 {L"pkg\\mod.py", "x = 1\n"},
                 {L"pkg\\sub\\deep.py", "y = 2\n"},
                 {L"pkg\\__pycache__\\mod.cpython-313.pyc", "cache"},
             }) {
            put(relative, bytes);
        }
    }

    void put(const std::wstring& relative, const std::string& bytes) {
        const std::wstring path = app_ + L"\\" + relative;
        test::make_dirs(path.substr(0, path.find_last_of(L'\\')));
        test::write_file(path, bytes);
    }

    SourceFingerprint fingerprint() {
        auto got = fingerprint_sources(app_, index_);
        EXPECT_TRUE(got.has_value());
        auto full = compute_source_hash(app_);
        EXPECT_TRUE(full.has_value());
        if (!got || !full) return {};
        EXPECT_EQ(got->hash, *full) << "the index gave another outcome than the full fingerprint";
        return *got;
    }

    // As if the index had been written a minute after everything so far: nothing is racy.
    void settle() {
        ASSERT_TRUE(test::path_exists(index_));
        set_write_time(index_, now() + kMinute);
    }

    // The covered files as their folders' listings show them now.
    std::vector<SourceFile> listed_files() {
        std::vector<SourceFile> files;
        for (const auto& relative : {L"pkg\\__init__.py", L"pkg\\mod.py", L"pkg\\sub\\deep.py", L"pyproject.toml"}) {
            const std::wstring path = app_ + L"\\" + relative;
            auto entries = platform::list_directory_details(path.substr(0, path.find_last_of(L'\\')));
            EXPECT_TRUE(entries.has_value());
            const std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
            for (const auto& e : *entries) {
                if (e.name == name) files.push_back({relative, "", {e.size, e.last_write_time, e.change_time, e.is_reparse_point}});
            }
        }
        EXPECT_EQ(files.size(), 4u);
        return files;
    }

    // An index of the caller's making, with its file's write time.
    void plant(const SourceIndex& index, std::uint64_t written) {
        ASSERT_TRUE(platform::replace_file(index_, index_bytes(index)).has_value());
        set_write_time(index_, written);
    }

    std::wstring app_, index_;
};

TEST_F(SourceIndexFiles, EveryChangeGivesTheFullFingerprintsOutcome) {
    auto first = fingerprint();
    EXPECT_FALSE(first.from_index);
    settle();
    auto again = fingerprint();
    EXPECT_TRUE(again.from_index);
    EXPECT_EQ(again.hash, first.hash);

    struct Change {
        const char* what;
        std::function<void()> apply;
        bool same_hash;
    };
    const std::wstring mod = app_ + L"\\pkg\\mod.py";
    const Change kChanges[] = {
        {"content changed, size and write time put back",
         [&] {
             const std::uint64_t before = write_time_of(mod);
             test::write_file(mod, "x = 2\n");
             set_write_time(mod, before);
         },
         false},
        {"touched", [&] { set_write_time(mod, now() - kMinute); }, true},
        {"renamed", [&] { ASSERT_TRUE(MoveFileW(mod.c_str(), (app_ + L"\\pkg\\mod2.py").c_str())); }, false},
        {"added in a sub-folder", [&] { put(L"pkg\\sub\\new.py", "z = 3\n"); }, false},
        {"removed from a sub-folder", [&] { ASSERT_TRUE(DeleteFileW((app_ + L"\\pkg\\sub\\new.py").c_str())); }, false},
        {"an empty sub-folder added", [&] { test::make_dirs(app_ + L"\\pkg\\empty"); }, true},
        {"an excluded file changed", [&] { put(L"pkg\\__pycache__\\mod.cpython-313.pyc", "other cache"); }, true},
        {"an excluded file added", [&] { put(L"uv.lock", "lock"); }, true},
        {"nothing", [] {}, true},
    };
    std::uint64_t previous = first.hash;
    for (const auto& change : kChanges) {
        change.apply();
        const auto changed = fingerprint();
        EXPECT_EQ(changed.hash == previous, change.same_hash) << change.what;
        settle();
        const auto next = fingerprint();
        EXPECT_TRUE(next.from_index) << change.what;
        EXPECT_EQ(next.hash, changed.hash) << change.what;
        previous = changed.hash;
    }
}

TEST_F(SourceIndexFiles, AnIndexInDoubtIsNotTaken) {
    const auto truth = fingerprint();
    settle();
    ASSERT_TRUE(fingerprint().from_index);
    // An index that matches today's listing exactly but holds a wrong hash: taken only when
    // nothing is in doubt, which shows that only the doubt keeps it out below.
    const auto listed = listed_files();
    ASSERT_EQ(listed.size(), 4u);
    const std::uint64_t wrong = truth.hash ^ 1;

    plant(index_of(app_, wrong, 0, listed), now() + kMinute);
    EXPECT_EQ(fingerprint_sources(app_, index_)->hash, wrong) << "the planted index matches the listing";

    // Written so soon after a file's last change that a change within the same time step
    // could have gone unseen.
    const std::uint64_t newest = std::max_element(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
                                     return a.facts.change_time < b.facts.change_time;
                                 })->facts.change_time;
    plant(index_of(app_, wrong, 0, listed), newest + kTimeStep);
    auto got = fingerprint();
    EXPECT_FALSE(got.from_index);
    EXPECT_EQ(got.hash, truth.hash);
    // It was rewritten then: racy entries settle with a later write time.
    EXPECT_EQ(read_source_index(index_)->index.source_hash, truth.hash);

    // The listing started long before the index got its time: the span widens the window.
    plant(index_of(app_, wrong, 10 * kMinute, listed), newest + kMinute);
    EXPECT_FALSE(fingerprint().from_index);

    // For another AppDir.
    plant(index_of(app_ + L"-moved", wrong, 0, listed), now() + kMinute);
    EXPECT_FALSE(fingerprint().from_index);

    // Truncated, garbage, empty, oversized: ignored, and rewritten whole.
    const std::string whole = index_bytes(index_of(app_, wrong, 0, listed));
    for (const std::string& bad : {whole.substr(0, whole.size() - 1), std::string("garbage"), std::string(),
                                   std::string(kSourceIndexLimit + 1, 'x')}) {
        ASSERT_TRUE(platform::replace_file(index_, bad).has_value());
        set_write_time(index_, now() + kMinute);
        got = fingerprint();
        EXPECT_FALSE(got.from_index) << bad.size();
        const auto rewritten = read_source_index(index_);
        ASSERT_TRUE(rewritten.has_value()) << bad.size();
        EXPECT_EQ(rewritten->index.source_hash, truth.hash);
    }
}

// A file with a second name: on NTFS a change made through the other name leaves this
// folder's entry of it (size and times) as it was, so no listing can vouch for it. The full
// fingerprint that finds it removes the index and keeps none while the second name exists;
// a change through that name with size and write time put back is seen.
TEST_F(SourceIndexFiles, NoIndexIsKeptBesideAHardLinkedSource) {
    const auto truth = fingerprint();
    settle();
    ASSERT_TRUE(fingerprint().from_index);
    const std::wstring mod = app_ + L"\\pkg\\mod.py", other = app_ + L".mod.py";
    test::remove_tree(other);
    ASSERT_TRUE(CreateHardLinkW(other.c_str(), mod.c_str(), nullptr));
    // Wine's listing shows the link's change time at once; on NTFS that may take until the
    // file is opened under this name.
    auto got = fingerprint();
    EXPECT_FALSE(got.from_index);
    EXPECT_EQ(got.hash, truth.hash);
    EXPECT_FALSE(test::path_exists(index_)) << "an index is kept beside a hard-linked source";
    EXPECT_FALSE(fingerprint().from_index);
    EXPECT_FALSE(test::path_exists(index_));

    const std::uint64_t before = write_time_of(mod);
    test::write_file(other, "x = 2\n");
    set_write_time(other, before);
    ASSERT_EQ(write_time_of(mod), before);
    got = fingerprint();
    EXPECT_FALSE(got.from_index);
    EXPECT_NE(got.hash, truth.hash);

    // The second name gone, the index is kept and taken again.
    ASSERT_TRUE(DeleteFileW(other.c_str()));
    fingerprint();
    settle();
    EXPECT_TRUE(fingerprint().from_index);
}

// Sources on another machine's volume (N: is a network drive to Wine): no index is written
// beside them, and one that is there is not read, though it matches the listing exactly.
TEST_F(SourceIndexFiles, SourcesOnANetworkDriveAreNeverIndexed) {
    use(L"N:\\index-" + test::wide(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    const auto truth = fingerprint();
    EXPECT_FALSE(test::path_exists(index_));
    plant(index_of(app_, truth.hash ^ 1, 0, listed_files()), now() + kMinute);
    const auto planted = test::read_file(index_);
    const auto got = fingerprint();
    EXPECT_FALSE(got.from_index);
    EXPECT_EQ(got.hash, truth.hash);
    EXPECT_EQ(test::read_file(index_), planted);
    test::remove_tree(app_);
    test::remove_tree(index_);
}

TEST_F(SourceIndexFiles, AFileThatCannotBeReadFailsAsWithoutTheIndex) {
    fingerprint();
    put(L"pkg\\mod.py", "x = 3\n");
    HANDLE held = CreateFileW((app_ + L"\\pkg\\mod.py").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto got = fingerprint_sources(app_, index_);
    const auto full = compute_source_hash(app_);
    CloseHandle(held);
    ASSERT_FALSE(got.has_value());
    ASSERT_FALSE(full.has_value());
    EXPECT_EQ(platform::describe(got.error()), platform::describe(full.error()));
}

TEST(DirectoryListingDetails, SizesAndTimesAreTheFilesOwn) {
    const std::wstring dir = test::fresh_dir(L"listing-details");
    test::make_dirs(dir + L"\\sub");
    test::write_file(dir + L"\\a.py", "abc");
    test::write_file(dir + L"\\empty.py", "");
    test::write_file(dir + L"\\big.bin", std::string(200000, 'b'));
    test::write_file(dir + L"\\hidden.py", "h");
    SetFileAttributesW((dir + L"\\hidden.py").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
    set_write_time(dir + L"\\a.py", now() - 5 * kMinute);

    const auto plain = platform::list_directory(dir);
    const auto details = platform::list_directory_details(dir);
    ASSERT_TRUE(plain.has_value());
    ASSERT_TRUE(details.has_value());
    std::vector<std::pair<std::wstring, bool>> a, b;
    for (const auto& e : *plain) a.push_back({e.name, e.is_directory});
    for (const auto& e : *details) b.push_back({e.name, e.is_directory});
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    EXPECT_EQ(b.size(), 5u);

    for (const auto& e : *details) {
        if (e.is_directory) continue;
        HANDLE h = CreateFileW((dir + L"\\" + e.name).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        FILE_BASIC_INFO basic{};
        LARGE_INTEGER size{};
        EXPECT_TRUE(GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic));
        EXPECT_TRUE(GetFileSizeEx(h, &size));
        CloseHandle(h);
        const std::string name = test::utf8(e.name);
        EXPECT_EQ(e.size, static_cast<std::uint64_t>(size.QuadPart)) << name;
        EXPECT_EQ(e.last_write_time, static_cast<std::uint64_t>(basic.LastWriteTime.QuadPart)) << name;
        EXPECT_EQ(e.change_time, static_cast<std::uint64_t>(basic.ChangeTime.QuadPart)) << name;
        EXPECT_FALSE(e.is_reparse_point) << name;
        // Under Wine as on NTFS: a change time is kept, and setting a time moved it.
        EXPECT_NE(e.change_time, 0u) << name;
        if (e.name == L"a.py") {
            EXPECT_GT(e.change_time, e.last_write_time);
        }
    }
    SetFileAttributesW((dir + L"\\hidden.py").c_str(), FILE_ATTRIBUTE_NORMAL);

    // Nothing to list is no error; what is no folder cannot be listed.
    test::make_dirs(dir + L"\\sub\\none");
    EXPECT_TRUE(platform::list_directory_details(dir + L"\\sub\\none").value_or(std::vector<platform::DirEntryDetails>(1)).empty());
    EXPECT_FALSE(platform::list_directory_details(dir + L"\\missing").has_value());
    EXPECT_FALSE(platform::list_directory_details(dir + L"\\a.py").has_value());
}

}  // namespace
}  // namespace vm
