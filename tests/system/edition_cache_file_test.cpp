// The edition cache on the real file system: the replacing rename, its retry through an open
// handle, and every failure silent.
#include <windows.h>

#include <gtest/gtest.h>

#include "mirrors/edition_cache.h"
#include "mirrors/edition_cache_rules.h"
#include "mirrors/settings_file.h"
#include "platform/os_error.h"
#include "platform/rename.h"
#include "platform/temporaries.h"
#include "support/sysrun.h"

namespace vm {
namespace {

class EditionCacheFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::fresh_dir(test::wide(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        cache_ = dir_ + L"\\net.edition";
        temp_ = platform::temporary_name(cache_);
    }
    std::wstring dir_, cache_, temp_;
};

TEST_F(EditionCacheFile, WritesTheCodeAndReplacesAnOldFile) {
    write_cached_edition(dir_, Edition::International);
    EXPECT_EQ(test::read_file(cache_), "en\n");
    EXPECT_FALSE(test::path_exists(temp_));
    EXPECT_EQ(read_cached_edition(dir_), Edition::International);

    test::write_file(cache_, "\xEF\xBB\xBF" "garbage that is longer than the code\r\n");
    test::write_file(temp_, "stale half-written temp file");
    write_cached_edition(dir_, Edition::Domestic);
    EXPECT_EQ(test::read_file(cache_), "cn\n");
    EXPECT_FALSE(test::path_exists(temp_));
}

TEST_F(EditionCacheFile, ReadsLenientlyAndIgnoresWhatItCannotRead) {
    struct Case {
        std::string content;
        std::optional<Edition> edition;
    };
    const Case cases[] = {
        {"CN\r\n", Edition::Domestic},
        {" en ", Edition::International},
        {"\xEF\xBB\xBF" "en\n", std::nullopt},
        {"en\n\xFF\xFE", std::nullopt},
        {std::string("\0\1\2en", 5), std::nullopt},
        // Read only as far as a valid file can reach: at the limit it is read, beyond it is
        // no cache at all.
        {"cn" + std::string(kSettingsFileLimit - 2, ' '), Edition::Domestic},
        {"cn" + std::string(kSettingsFileLimit - 1, ' '), std::nullopt},
    };
    for (const auto& c : cases) {
        test::write_file(cache_, c.content);
        EXPECT_EQ(read_cached_edition(dir_), c.edition) << c.content.substr(0, 16);
        EXPECT_EQ(test::read_file(cache_), c.content);  // never repaired
    }
    test::remove_tree(cache_);
    EXPECT_EQ(read_cached_edition(dir_), std::nullopt);
    test::make_dirs(cache_);
    EXPECT_EQ(read_cached_edition(dir_), std::nullopt);
    EXPECT_EQ(read_cached_edition(dir_ + L"\\missing"), std::nullopt);
}

// The second way on its own: the temporary file's handle renamed over an existing target.
// Where POSIX semantics are not implemented (Wine: error 87) the plain replacing rename
// serves.
TEST_F(EditionCacheFile, RenameThroughTheHandleReplacesTheTarget) {
    test::write_file(cache_, "cn\n");
    test::write_file(temp_, "en\n");
    const auto renamed = platform::rename_replace_by_handle(temp_, cache_);
    EXPECT_TRUE(renamed.has_value()) << (renamed ? "" : platform::describe(renamed.error()));
    EXPECT_EQ(test::read_file(cache_), "en\n");
    EXPECT_FALSE(test::path_exists(temp_));
}

// The target held open by a reader that allows deletion: MoveFileExW is refused with access
// denied. Windows then replaces it through the temporary file's handle with POSIX
// semantics; Wine refuses that way too (the plain rename with error 5), so there the old
// file stays. Either way the reader sees a whole file and no temporary file is left.
TEST_F(EditionCacheFile, TargetHeldOpenIsReplacedWholeOrNotAtAll) {
    test::write_file(cache_, "cn\n");
    HANDLE reader = CreateFileW(cache_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    write_cached_edition(dir_, Edition::International);
    CloseHandle(reader);
    EXPECT_EQ(test::read_file(cache_), test::under_wine() ? "cn\n" : "en\n");
    EXPECT_FALSE(test::path_exists(temp_));
}

TEST_F(EditionCacheFile, FailuresAreSilentAndLeaveNoTemporaryFile) {
    // A folder where the cache should be: the rename fails, the temp file is removed.
    test::make_dirs(cache_);
    write_cached_edition(dir_, Edition::International);
    EXPECT_TRUE(test::path_exists(cache_));
    EXPECT_FALSE(test::path_exists(temp_));
    test::remove_tree(cache_);

    // A folder where the temp file should be: nothing is written, the old cache stays.
    test::write_file(cache_, "cn\n");
    test::make_dirs(temp_);
    write_cached_edition(dir_, Edition::International);
    EXPECT_EQ(test::read_file(cache_), "cn\n");
    test::remove_tree(temp_);

    // A target held open without delete sharing cannot be replaced in any way.
    HANDLE locked = CreateFileW(cache_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    write_cached_edition(dir_, Edition::International);
    CloseHandle(locked);
    EXPECT_EQ(test::read_file(cache_), "cn\n");
    EXPECT_FALSE(test::path_exists(temp_));

    // No data folder at all.
    write_cached_edition(dir_ + L"\\missing", Edition::International);
    EXPECT_FALSE(test::path_exists(dir_ + L"\\missing"));
}

}  // namespace
}  // namespace vm
