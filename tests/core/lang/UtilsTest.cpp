#include "core/lang/Utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Core::TVector;
using Core::Utils;

namespace {

constexpr Utils::Status UNTOUCHED = 7;

std::vector<std::string> toStd(const TVector<std::string>& v) {
    std::vector<std::string> out;
    for (uint64_t i = 0; i < v.size(); ++i) out.push_back(v[i]);
    return out;
}

typedef std::vector<std::string> Tokens;

// The hex column is padded with blanks to a fixed width.
std::string pad(const std::string& hex, size_t width) {
    return hex + std::string(width - hex.size(), ' ');
}

}  // namespace

TEST(UtilsNumbers, OctalReaders) {
    struct Case {
        std::string text;
        bool wide;
        uint64_t value;
        bool fails;
    };
    const Case cases[] = {
        {"17", false, 15, false},
        {"017", false, 15, false},
        {"0", false, 0, false},
        {"", false, 0, false},
        {"8", false, 0, true},
        {"1x", false, 0, true},
        {"-1", false, 0, true},
        {"00", false, 0, false},
        // Twelve characters need the extra leading '0'.
        {"012345670123", false, 012345670123, false},
        {"112345670123", false, 0, true},
        {"0123456701234", false, 0, true},
        // Eleven digits overflow 32 bits: the high bits are lost.
        {"77777777777", false, 0xFFFFFFFF, false},
        {"40000000000", false, 0, false},
        {"1777777777777777777777", true, UINT64_MAX, false},
        {"01777777777777777777777", true, UINT64_MAX, false},
        {"11777777777777777777777", true, 0, true},
        {"777", true, 0777, false},
        {"9", true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text + "'" + (c.wide ? " 64-bit" : " 32-bit"));
        Utils::Status status = UNTOUCHED;
        const uint64_t got = c.wide ? Utils::otoi64(c.text, status) : Utils::otoi32(c.text, status);
        EXPECT_EQ(c.value, got);
        EXPECT_EQ(c.fails ? -1 : UNTOUCHED, status);
    }
}

TEST(UtilsNumbers, HexReaders) {
    struct Case {
        std::string text;
        bool wide;
        uint64_t value;
        bool fails;
    };
    const Case cases[] = {
        {"0x1F", false, 31, false},
        {"1f", false, 31, false},
        {"0X1f", false, 31, false},
        {"0x", false, 0, false},
        {"", false, 0, false},
        {"ffffffff", false, 0xFFFFFFFF, false},
        {"0xDeadBeef", false, 0xDEADBEEF, false},
        {"123456789", false, 0, true},
        {"0x123456789", false, 0xFFFFFFFF, true},
        {"12345678901", false, 0xFFFFFFFF, true},
        {"1g", false, 0, true},
        {"x1", false, 0, true},
        {" 1", false, 0, true},
        {"ffffffffffffffff", true, UINT64_MAX, false},
        {"0x0123456789abcdef", true, 0x0123456789ABCDEF, false},
        {"12345678901234567", true, 0, true},
        {"0x12345678901234567", true, 0, true},
        {"0X", true, 0, false},
        {"0xz", true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text + "'" + (c.wide ? " 64-bit" : " 32-bit"));
        Utils::Status status = UNTOUCHED;
        const uint64_t got = c.wide ? Utils::xtoi64(c.text, status) : Utils::xtoi32(c.text, status);
        EXPECT_EQ(c.value, got);
        EXPECT_EQ(c.fails ? -1 : UNTOUCHED, status);
    }
}

TEST(UtilsText, Trim) {
    const std::pair<std::string, std::string> cases[] = {
        {"  a b  ", "a b"},
        {"   ", ""},
        {"", ""},
        {"\t\nx\n\t ", "x"},
        {"x\r", "x\r"},
        {"\rx", "\rx"},
        {"abc", "abc"},
    };
    for (const auto& c : cases) {
        std::string text = c.first;
        std::string& result = Utils::trim(text);
        EXPECT_EQ(&text, &result);
        EXPECT_EQ(c.second, text) << "'" << c.first << "'";
    }
}

TEST(UtilsText, Tokenize) {
    struct Case {
        std::string text;
        std::string delimiters;
        int max;
        bool keepEmpty;
        Tokens expected;
    };
    const Case cases[] = {
        {"a,,b,", ",", 0, false, {"a", "b"}},
        {",,a,b,,", ",", 0, false, {"a", "b"}},
        {"", ",", 0, false, {}},
        {",,,", ",", 0, false, {}},
        {"abc", "", 0, false, {"abc"}},
        {"a b;c", " ;", 0, false, {"a", "b", "c"}},
        {"a,,b,", ",", 0, true, {"a", "", "b"}},
        {"a,,", ",", 0, true, {"a", ""}},
        {",,a", ",", 0, true, {"", "", "a"}},
        {"a,,,b", ",", 0, true, {"a", "", "", "b"}},
        {",", ",", 0, true, {""}},
        // The rest after max - 1 tokens is kept whole, from the token's start.
        {"a,,b,c", ",", 2, false, {"a", "b,c"}},
        {"a,b,c", ",", 1, false, {"a,b,c"}},
        {",a,b,", ",", 1, false, {"a,b,"}},
        {"a,b", ",", 5, false, {"a", "b"}},
        {"a,b,c", ",", -1, false, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text + "' max " + std::to_string(c.max) +
                     (c.keepEmpty ? " keepEmpty" : ""));
        EXPECT_EQ(c.expected, toStd(Utils::tokenize(c.text, c.delimiters, c.max, c.keepEmpty)));
    }
    // The shorter forms are keepEmpty false, and max 0.
    EXPECT_EQ(Tokens({"a", "b,c"}), toStd(Utils::tokenize("a,,b,c", ",", 2)));
    EXPECT_EQ(Tokens({"a", "b", "c"}), toStd(Utils::tokenize(",a,,b,c,", ",")));
}

TEST(UtilsText, Tokenize2) {
    const std::pair<std::string, Tokens> cases[] = {
        {"a,,b", {"a", "", "b"}},
        {",a", {"", "a"}},
        {"a,,", {"a"}},
        {",,a,,,b", {"", "", "a", "", "", "b"}},
        {"a,b", {"a", "b"}},
        {"", {}},
        {",,", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, toStd(Utils::tokenize2(c.first, ","))) << "'" << c.first << "'";
}

TEST(UtilsText, HexDump) {
    const unsigned char abNewline[] = {0x41, 0x42, 0x0A};
    unsigned char same32[32];
    for (unsigned char& b : same32) b = 'z';
    // 16 equal bytes, then 3 others: the skipped line is marked before them.
    unsigned char sameThenTail[19];
    for (int i = 0; i < 16; ++i) sameThenTail[i] = 0;
    sameThenTail[16] = 0x7E;
    sameThenTail[17] = 0x7F;
    sameThenTail[18] = 0x20;
    unsigned char counting[20];
    for (int i = 0; i < 20; ++i) counting[i] = static_cast<unsigned char>(i + 0x30);

    const std::string z8 = "7a 7a 7a 7a 7a 7a 7a 7a ";
    struct Case {
        const char* name;
        const unsigned char* data;
        unsigned long count;
        std::string lineEnd;
        unsigned long perLine;
        std::string expected;
    };
    const Case cases[] = {
        {"empty", abNewline, 0, "\n", 8, "00000000\n"},
        {"partial line", abNewline, 3, "\n", 8,
         "00000000  " + pad("41 42 0a ", 24) + " |AB.|\n00000003\n"},
        {"line end passed through", abNewline, 3, "\r\n", 8,
         "00000000  " + pad("41 42 0a ", 24) + " |AB.|\r\n00000003\r\n"},
        {"identical lines collapse", same32, 32, "\n", 8,
         "00000000  " + z8 + " |zzzzzzzz|\n*\n00000020\n"},
        {"skip marker before a differing line", sameThenTail, 19, "\n", 8,
         "00000000  00 00 00 00 00 00 00 00  |........|\n*\n"
         "00000010  " + pad("7e 7f 20 ", 24) + " |~. |\n00000013\n"},
        {"gap after every eighth byte but the last", counting, 20, "\n", 16,
         "00000000  30 31 32 33 34 35 36 37 - 38 39 3a 3b 3c 3d 3e 3f  |0123456789:;<=>?|\n"
         "00000010  " + pad("40 41 42 43 ", 50) + " |@ABC|\n"
         "00000014\n"},
        {"one byte per line", abNewline, 2, "\n", 1,
         "00000000  41  |A|\n00000001  42  |B|\n00000002\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Utils::hexDump(c.data, c.count, c.lineEnd, c.perLine)) << c.name;
}

TEST(UtilsText, DontCareCellTakesFailures) {
    Utils::m_dontCare = 0;
    EXPECT_EQ(0u, Utils::xtoi32("zz", Utils::m_dontCare));
    EXPECT_EQ(-1, Utils::m_dontCare);
    Utils::m_dontCare = 0;
}
