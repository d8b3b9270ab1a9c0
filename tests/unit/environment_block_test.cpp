/*
 * Tests build_environment_block, which merges the current environment entries with a list of
 * changes. The result is one wide string of NUL-terminated name=value entries, sorted without
 * regard to case and closed by an extra NUL.
 */
#include <gtest/gtest.h>

#include <vector>

#include "start/environment_block.h"

namespace vm {
namespace {

// Splits a block back into entries, stopping at the empty entry made by the final second NUL.
std::vector<std::wstring> entries_of(const std::wstring& block) {
    std::vector<std::wstring> out;
    for (std::size_t start = 0; start < block.size() && block[start] != L'\0';) {
        const auto end = block.find(L'\0', start);
        out.push_back(block.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Names match without regard to case, so UV_CACHE_DIR replaces uv_cache_dir. Of two changes to one
// name the later wins, its spelling included.
TEST(EnvironmentBlock, ChangesReplaceWithoutCaseAndLaterWins) {
    const std::vector<std::wstring> current = {L"Path=C:\\bin", L"uv_cache_dir=old", L"=C:=C:\\work", L"TEMP=C:\\t"};
    const std::vector<EnvChange> changes = {
        {L"UV_CACHE_DIR", L"D:\\UV_CACHE"},
        {L"UV_DEFAULT_INDEX", L"https://a/simple"},
        {L"uv_default_index", L"https://b/simple"},
    };
    const auto block = build_environment_block(current, changes);
    EXPECT_EQ(entries_of(block), (std::vector<std::wstring>{
                                     L"=C:=C:\\work",
                                     L"Path=C:\\bin",
                                     L"TEMP=C:\\t",
                                     L"UV_CACHE_DIR=D:\\UV_CACHE",
                                     L"uv_default_index=https://b/simple",
                                 }));
    ASSERT_GE(block.size(), 2u);
    EXPECT_EQ(block[block.size() - 1], L'\0');
    EXPECT_EQ(block[block.size() - 2], L'\0');
}

TEST(EnvironmentBlock, SortIgnoresCaseAndPutsUnderscoreAfterLetters) {
    const std::vector<std::wstring> current = {L"b=2", L"A=1", L"__PYVENV_LAUNCHER__=x", L"Z_=3", L"Za=4"};
    // "Za" comes before "Z_", and "__PYVENV_LAUNCHER__" comes last, because underscore sorts after
    // every letter.
    EXPECT_EQ(entries_of(build_environment_block(current, {})),
              (std::vector<std::wstring>{L"A=1", L"b=2", L"Za=4", L"Z_=3", L"__PYVENV_LAUNCHER__=x"}));
}

TEST(EnvironmentBlock, EmptyEnvironmentStillTerminated) {
    const auto block = build_environment_block({}, {});
    // With nothing to hold, the block is still two NULs.
    EXPECT_EQ(block, std::wstring(2, L'\0'));
}

}  // namespace
}  // namespace vm
