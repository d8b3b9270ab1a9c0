#include <gtest/gtest.h>

#include "mirrors/config_file_rules.h"

namespace vm {
namespace {

constexpr std::string_view kWarning = "警告: kestrune.config.toml 中 net 值无法识别: ";

struct Case {
    std::string content;
    std::optional<Edition> edition;
    std::optional<std::string> warned;  // the normalized value quoted in the warning
};

void check(const Case& c) {
    const ConfigEdition read = parse_config_edition(c.content);
    EXPECT_EQ(read.edition, c.edition) << c.content;
    if (c.warned) {
        EXPECT_EQ(read.warning, std::string(kWarning) + *c.warned) << c.content;
    } else {
        EXPECT_EQ(read.warning, std::nullopt) << c.content;
    }
}

TEST(ConfigFile, ValueForms) {
    const Case cases[] = {
        {"net = cn\n", Edition::Domestic, {}},
        {"net = 'cn'\n", Edition::Domestic, {}},
        {"net = \"CN\"\n", Edition::Domestic, {}},
        {"net = cn # the office network\n", Edition::Domestic, {}},
        {"net=en", Edition::International, {}},  // last line without a line feed
        {"  \tnet\u3000=\u3000en  \n", Edition::International, {}},
        {"net = \"en\n", Edition::International, {}},        // unclosed double quote runs to the end
        {"net = x\"en\"\n", Edition::International, {}},     // text before the first quote is ignored
        {"net = \"en\" # it's 'cn' here\n", Edition::International, {}},  // double quotes first
        {"net = 'en' \"cn\"\n", Edition::Domestic, {}},      // ... wherever they stand
        {"net = \" en \"\n", Edition::International, {}},    // the quoted value is trimmed again
        {"net = \"en#x\"\n", std::nullopt, "en#x"},          // no comment inside quotes
        {"net = \"\"\n", std::nullopt, ""},
        {"net =\n", std::nullopt, ""},
        {"net = # nothing\n", std::nullopt, ""},
        {"net = Global\n", std::nullopt, "global"},
        {"net = \"a\\\"b\"\n", std::nullopt, "a\\"},         // no escapes
        {"net = AUTO\n", std::nullopt, {}},
        {"net = 'auto'\n", std::nullopt, {}},
        {"net == en\n", std::nullopt, "= en"},                // the value starts after the first "="
    };
    for (const auto& c : cases) check(c);
}

TEST(ConfigFile, LinesKeysAndComments) {
    const Case cases[] = {
        {"", std::nullopt, {}},
        {"\n\n   \n", std::nullopt, {}},
        {"NET = en\n", std::nullopt, {}},                       // the key is case-sensitive
        {"# net = en\n", std::nullopt, {}},
        {"   # net = en\nnet = cn\n", Edition::Domestic, {}},
        {"[launcher]\nnet = en\n", Edition::International, {}},  // a section header is just skipped
        {"network = en\nnet = cn\n", Edition::Domestic, {}},
        {"net\n", std::nullopt, {}},                            // no "=": not an assignment
        {"net = auto\nnet = en\n", std::nullopt, {}},           // the first net line ends the scan
        {"net = x\nnet = en\n", std::nullopt, "x"},
        {"other = \"a\nnet = en\n", Edition::International, {}},  // quotes do not span lines
        {"a = 1\r\nnet = en\r\n", Edition::International, {}},
        {"net = en\r\r\n", Edition::International, {}},         // a lone CR is White_Space of the line
        {"net = en\rnet = cn", std::nullopt, "en\rnet = cn"},  // ... and no line ending
    };
    for (const auto& c : cases) check(c);
}

TEST(ConfigFile, ByteOrderMarkAndCarriageReturnsReadLikeThePlainFile) {
    const std::string plain = "# settings\n[launcher]\nnet = 'cn'\n";
    const std::string windows = "\xEF\xBB\xBF# settings\r\n[launcher]\r\nnet = 'cn'\r\n";
    EXPECT_EQ(parse_config_edition(plain).edition, Edition::Domestic);
    EXPECT_EQ(parse_config_edition(windows).edition, Edition::Domestic);
    // Only a mark at the very start is dropped; elsewhere it is part of the text.
    check({"\n\xEF\xBB\xBFnet = en\n", std::nullopt, {}});
    check({"\xEF\xBB\xBF\xEF\xBB\xBFnet = en\n", std::nullopt, {}});
}

TEST(ConfigFile, DamagedBytesBecomeReplacementCharacters) {
    check({"\xFF\xFE garbage \x80\nnet = en\n", Edition::International, {}});
    check({std::string("a\0b = 1\nnet = cn\n", 17), Edition::Domestic, {}});
    check({"net = e\xFFn\n", std::nullopt, "e\uFFFDn"});
    check({"net = \xC3\n", std::nullopt, "\uFFFD"});
    check({"\xEF\xBB", std::nullopt, {}});  // a cut-off mark is just damaged text
}

}  // namespace
}  // namespace vm
