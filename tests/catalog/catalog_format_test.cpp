// The stored catalog format.
#include "catalog/catalog_format.h"
#include "runtime/text.h"

#include <gtest/gtest.h>
#include <random>

using namespace rt::literals;

namespace {

// Checks that catalog text survives packing and reading back, and that list lines, titles and
// names follow their rules. Packing reorders the bytes and puts a filler after each; reading drops
// the fillers, restores the order and compares what follows "*" with the key. This helper packs
// with predictable fillers that start at 2, run up to 250 and go on from 1, so none is zero.
std::string filler_spread(std::string_view plain) {
    unsigned char next = 1;
    return catalog::scramble_catalog(
        plain, [&] { return next = static_cast<unsigned char>(next % 250 + 1); });
}

// Random GBK text without "*": ASCII letters and two-byte characters.
std::string random_gbk_body(std::mt19937& random, size_t length) {
    std::string text;
    std::uniform_int_distribution<int> pick(0, 3);
    while (text.size() < length) {
        // A two-byte character starts only while two bytes are still wanted, so the text ends at
        // exactly the length asked for.
        if (length - text.size() >= 2 && pick(random) == 0) {
            // Both byte ranges lie far above "*" (0x2A), so no half of a character can pass for
            // the start of a trailer.
            text.push_back(
                static_cast<char>(std::uniform_int_distribution<int>(0xB0, 0xF7)(random)));
            text.push_back(
                static_cast<char>(std::uniform_int_distribution<int>(0xA1, 0xFE)(random)));
        } else {
            const char ascii[] = "abcXYZ019.\r\n _-";
            // The array also holds its closing zero, so the last usable index is sizeof - 2, here
            // 14.
            text.push_back(
                ascii[std::uniform_int_distribution<size_t>(0, sizeof ascii - 2)(random)]);
        }
    }
    return text;
}

} // namespace

TEST(CatalogFormat, ThreeBytesOrFewerAreReversedWithoutKeyCheck) {
    struct Case {
        // A "*" in so short a text starts no trailer: "*12" gives "21*" and counts as accepted
        // although the key is 417.
        std::string stored, plain;
    } cases[] = {{"", ""}, {"a", "a"}, {"ab", "ba"}, {"*12", "21*"}, {"xyz", "zyx"}};
    for (const Case& c : cases) {
        auto result = catalog::unscramble_catalog_text(c.stored, "417");
        EXPECT_EQ(result.body, c.plain) << c.stored;
        EXPECT_TRUE(result.key_ok);
    }
}

TEST(CatalogFormat, PlainTextWithoutStarIsTakenWhole) {
    std::string plain = "小熊.swf\r\n月亮.txt"_gbk;
    EXPECT_EQ(catalog::unscramble_catalog_text(filler_spread(plain), "417").body, plain);
}

TEST(CatalogFormat, TrailerKeyDecidesAndTrailingBlanksAreIgnored) {
    struct Case {
        const char* trailer;
        // The key must match whole, so "*4170" and a lone "*" are refused. Blanks are dropped only
        // at the end, which is why "* 417" fails.
        bool accepted;
    } cases[] = {{"*417", true},   {"*417  ", true}, {"*417\r\n", true}, {"*418", false},
                 {"* 417", false}, {"*", false},     {"*4170", false}};
    std::string names = "小熊.swf\r\n月亮.txt"_gbk;
    for (const Case& c : cases) {
        auto result = catalog::unscramble_catalog_text(filler_spread(names + c.trailer), "417");
        EXPECT_EQ(result.key_ok, c.accepted) << c.trailer;
        // A refused key yields an empty body, not the names without their trailer.
        EXPECT_EQ(result.body, c.accepted ? names : "") << c.trailer;
    }
}

TEST(CatalogFormat, PackedCatalogsReadBackForEveryBodyLength) {
    // The fixed seed makes a failing length fail again on the next run.
    std::mt19937 random(20261213);
    for (size_t length = 0; length <= 300; ++length) {
        std::string body = random_gbk_body(random, length);
        // Random fillers may themselves be "*", so a reader that looked for the trailer before
        // dropping them would fail here.
        std::string stored = catalog::scramble_catalog(body + "*417", [&] {
            return static_cast<unsigned char>(std::uniform_int_distribution<int>(1, 255)(random));
        });
        ASSERT_EQ(stored.find('\0'), std::string::npos) << "length " << length;
        // Even an empty body has its four-byte trailer, which keeps it out of the rule for three
        // bytes or fewer.
        ASSERT_GT(stored.size(), 3u);
        auto result = catalog::unscramble_catalog_text(stored, "417");
        ASSERT_TRUE(result.key_ok) << "length " << length;
        ASSERT_EQ(result.body, body) << "length " << length;
    }
    // Short plain texts too, without a trailer.
    for (std::string plain : {"", "a", "ab", "abc", "abcd"})
        EXPECT_EQ(catalog::unscramble_catalog_text(filler_spread(plain), "417").body, plain)
            << plain;
}

TEST(CatalogFormat, StoredLayoutRifflesThenSpreads) {
    // P = "abcdef": A = a c e b d f; S = A with a filler after each byte.
    std::string stored =
        catalog::scramble_catalog("abcdef", [] { return static_cast<unsigned char>('.'); });
    EXPECT_EQ(stored, "a.c.e.b.d.f.");
    EXPECT_EQ(catalog::unscramble_catalog_text("a.c.e.b.d.f", "").body, "abcdef")
        << "no filler after the last byte";
    // With an odd length the last byte stays last: "abcd" becomes a c b d, then e follows.
    EXPECT_EQ(catalog::scramble_catalog("abcde", [] { return static_cast<unsigned char>('.'); }),
              "a.c.b.d.e.");
}

TEST(CatalogFormat, NamesThatCannotStandInACatalog) {
    // The last name needs its explicit length 3, or the string would end at the zero byte and be
    // just "a".
    for (std::string bad :
         {std::string("a*b"), std::string("a\rb"), std::string("a\nb"), std::string("a\0b", 3)})
        EXPECT_NE(catalog::invalid_catalog_name(bad), "");
    EXPECT_EQ(catalog::invalid_catalog_name("小熊.swf"_gbk), "");
}

TEST(CatalogFormat, LinesAndTitles) {
    using Lines = std::vector<std::string_view>;
    // Empty text has no lines at all, whereas a lone CR LF further down gives one empty line.
    EXPECT_EQ(catalog::split_list_lines(""), Lines{});
    EXPECT_EQ(catalog::split_list_lines("a"), Lines{"a"});
    EXPECT_EQ(catalog::split_list_lines("a\r\nb"), (Lines{"a", "b"}));
    EXPECT_EQ(catalog::split_list_lines("a\r\nb\r\n"), (Lines{"a", "b"})) << "no empty last row";
    EXPECT_EQ(catalog::split_list_lines("a\r\n\r\nb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(catalog::split_list_lines("a\nb"), Lines{"a\nb"}) << "only CR LF separates";
    EXPECT_EQ(catalog::split_list_lines("\r\n"), Lines{""});

    EXPECT_EQ(catalog::content_title("小熊.swf"_gbk), "小熊"_gbk);
    // The title ends at the first dot, not the last; without a dot, or with one in front, it is
    // empty.
    EXPECT_EQ(catalog::content_title("a.b.swf"), "a");
    EXPECT_EQ(catalog::content_title("noextension"), "");
    EXPECT_EQ(catalog::content_title(".hidden"), "");
}
