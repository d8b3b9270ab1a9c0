/*
 * Tests both directions of the edition cache. cache_content writes an edition as its code followed
 * by one line feed. cached_edition_from turns cached text back into an edition, or nothing. It
 * accepts differences of case and surrounding whitespace but refuses content that is not valid
 * UTF-8 anywhere, or that holds anything beyond one code.
 */
#include <gtest/gtest.h>

#include "mirrors/edition_cache_rules.h"

namespace vm {
namespace {

TEST(EditionCache, WritesExactlyTheCodeAndALineFeed) {
    EXPECT_EQ(cache_content(Edition::Domestic), "cn\n");
    EXPECT_EQ(cache_content(Edition::International), "en\n");
}

TEST(EditionCache, ReadsLenientlyButOnlyValidUtf8) {
    // Each case pairs the raw bytes of a cache file with the edition expected, or nullopt when the
    // content must be refused.
    struct Case {
        std::string content;
        std::optional<Edition> edition;
    };
    const Case cases[] = {
        {"cn\n", Edition::Domestic},
        {"en\n", Edition::International},
        {"CN\r\n", Edition::Domestic},
        {"  En  ", Edition::International},
        {"en", Edition::International},
        {"\u3000cn\u3000\n", Edition::Domestic},
        {"\xEF\xBB\xBF" "en\n", std::nullopt},  // the mark is not whitespace
        {"en\n\xFF", std::nullopt},             // invalid UTF-8 anywhere
        {"\xC0\xAF" "cn", std::nullopt},        // overlong encoding
        {std::string("en\0", 3), std::nullopt},
        {"", std::nullopt},
        {"auto\n", std::nullopt},
        {"en\nen\n", std::nullopt},
        {"cn.", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(cached_edition_from(c.content), c.edition) << c.content;
}

}  // namespace
}  // namespace vm
