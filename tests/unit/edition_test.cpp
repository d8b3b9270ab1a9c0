/*
 * Tests the edition rules. parse_edition trims Unicode White_Space, lower-cases ASCII letters only
 * and then matches the two codes. edition_code, other_edition and profile_of map each edition to
 * its code, to its counterpart, and to one stored profile of a label and download URLs.
 */
#include <gtest/gtest.h>

#include "mirrors/edition.h"
#include "test_ports.h"

namespace vm {
namespace {

TEST(ParseEdition, TrimsUnicodeWhiteSpaceAndLowerCasesAsciiOnly) {
    struct Case {
        std::string text;
        std::optional<Edition> edition;
        // The trimmed, ASCII-lower-cased text, returned even when no edition matches, as in the
        // "auto" and "global" cases.
        std::string normalized;
    };
    const Case cases[] = {
        {" CN\r\n", Edition::Domestic, "cn"},
        {"En", Edition::International, "en"},
        {"\u3000en\u3000", Edition::International, "en"},
        {"\u00a0\u2028cn\u205f\u0085", Edition::Domestic, "cn"},
        {"\t\v\f cn \u1680\u2000\u200a\u2029\u202f", Edition::Domestic, "cn"},
        {"\uff43\uff4e", std::nullopt, "\uff43\uff4e"},  // full-width letters are not the code
        {"cn.", std::nullopt, "cn."},
        {"AUTO", std::nullopt, "auto"},
        {" Global ", std::nullopt, "global"},
        {"   ", std::nullopt, ""},
        {"\u200bcn", std::nullopt, "\u200bcn"},  // zero width space is not White_Space
        {"\xC3\x89N", std::nullopt, "\xC3\x89n"},  // non-ASCII letters keep their case
    };
    // Both fields are checked for every case: " Global " must come back as "global" with no
    // edition, so an unmatched text still arrives normalized.
    for (const auto& c : cases) {
        const auto parsed = parse_edition(c.text);
        EXPECT_EQ(parsed.edition, c.edition) << c.text;
        EXPECT_EQ(parsed.normalized, c.normalized) << c.text;
    }
}

TEST(Editions, CodesLabelsAndPairing) {
    EXPECT_EQ(edition_code(Edition::Domestic), "cn");
    EXPECT_EQ(edition_code(Edition::International), "en");
    EXPECT_EQ(other_edition(Edition::Domestic), Edition::International);
    EXPECT_EQ(other_edition(Edition::International), Edition::Domestic);
    EXPECT_EQ(profile_of(Edition::Domestic).label, "国内");
    EXPECT_EQ(profile_of(Edition::International).label, "国际");
    // Comparing addresses shows that profile_of returns references to stored profiles: the same
    // edition always gives the same object, the other edition a distinct one.
    EXPECT_NE(&profile_of(Edition::Domestic), &profile_of(other_edition(Edition::Domestic)));
    EXPECT_EQ(&profile_of(Edition::Domestic), &profile_of(Edition::Domestic));
}

TEST(Editions, ProfilesComposeProxyBaseWithWholeUpstreamUrl) {
    // The test build's settings: the mirror world's five hosts.
    const auto& ports = test::kMirrorWorldPorts;
    const std::string hosting = "https://" + test::localhost(ports.code_hosting);
    const std::string proxy_a = "https://" + test::localhost(ports.proxy_a) + "/";
    const std::string proxy_b = "https://" + test::localhost(ports.proxy_b) + "/";
    const auto& cn = profile_of(Edition::Domestic);
    const auto& en = profile_of(Edition::International);
    const std::string upstream_uv = hosting + "/astral-sh/uv/releases/download";
    // The domestic list tries proxy_a, then proxy_b, each with the whole upstream URL appended
    // after its trailing slash, and ends with the bare upstream URL; the international list holds
    // only the upstream.
    EXPECT_EQ(cn.uv_mirrors, (std::vector<std::string>{proxy_a + upstream_uv, proxy_b + upstream_uv, upstream_uv}));
    EXPECT_EQ(en.uv_mirrors, std::vector<std::string>{upstream_uv});
    EXPECT_EQ(cn.package_index, "https://" + test::localhost(ports.domestic_index) + "/pypi/simple/");
    EXPECT_EQ(en.package_index, "https://" + test::localhost(ports.public_index) + "/simple");
    // The domestic interpreter mirror goes through proxy_a alone; the international one is the
    // upstream URL unchanged.
    EXPECT_EQ(cn.python_mirror, proxy_a + hosting + "/astral-sh/python-build-standalone/releases/download");
    EXPECT_EQ(en.python_mirror, hosting + "/astral-sh/python-build-standalone/releases/download");
}

}  // namespace
}  // namespace vm
