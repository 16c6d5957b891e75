#include "core/algorithms/Lookup3.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

const char kText[] = "Four score and seven years ago";
const size_t kTextLen = 30;

struct Hash2Case
{
    const char* key;
    size_t len;
    uint32_t c, b;        // initial primary, secondary
    uint32_t outC, outB;  // published results
};

TEST(Lookup3, HashLittle2PublishedVectors)
{
    const Hash2Case cases[] = {
        {"", 0, 0, 0, 0xdeadbeef, 0xdeadbeef},
        {"", 0, 0, 0xdeadbeef, 0xbd5b7dde, 0xdeadbeef},
        {"", 0, 0xdeadbeef, 0xdeadbeef, 0x9c093ccd, 0xbd5b7dde},
        {kText, kTextLen, 0, 0, 0x17770551, 0xce7226e6},
        {kText, kTextLen, 0, 1, 0xe3607cae, 0xbd371de4},
        {kText, kTextLen, 1, 0, 0xcd628161, 0x6cbea4b3},
    };
    for (const Hash2Case& t : cases) {
        uint32_t c = t.c, b = t.b;
        hashlittle2(t.key, t.len, &c, &b);
        EXPECT_EQ(t.outC, c) << t.len << " " << t.c << " " << t.b;
        EXPECT_EQ(t.outB, b) << t.len << " " << t.c << " " << t.b;
    }
    EXPECT_EQ(0x17770551u, hashlittle(kText, kTextLen, 0));
    EXPECT_EQ(0xcd628161u, hashlittle(kText, kTextLen, 1));
}

TEST(Lookup3, SixtyFourBitConvention)
{
    EXPECT_EQ(0xdeadbeefdeadbeefull, Core::hashBytes("", 0, 0));
    EXPECT_EQ(0x17770551ce7226e6ull, Core::hashBytes(kText, kTextLen, 0));
    EXPECT_EQ(0xe3607caebd371de4ull, Core::hashBytes(kText, kTextLen, 1));            // low half: secondary
    EXPECT_EQ(0xcd6281616cbea4b3ull, Core::hashBytes(kText, kTextLen, 1ull << 32));   // high half: primary

    const uint32_t words[5] = {1, 2, 3, 0xdeadbeef, 0x12345678};
    for (uint64_t seed : {0ull, 7ull, 0x0123456789abcdefull}) {
        uint32_t c = uint32_t(seed >> 32), b = uint32_t(seed);
        hashword2(words, 5, &c, &b);
        EXPECT_EQ((uint64_t(c) << 32) | b, Core::hashWords(words, 5, seed));
    }
}

// Every length around the 12-byte block size at every misalignment, in a heap
// block of exactly the key's size so that a read past the end is reported.
TEST(Lookup3, AlignmentDoesNotChangeResults)
{
    std::vector<uint8_t> pattern(64);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = uint8_t(i * 37 + 11);

    for (size_t len = 0; len <= 40; ++len) {
        uint32_t refC = 3, refB = 5;
        hashlittle2(pattern.data(), len, &refC, &refB);
        const uint32_t refLittle = hashlittle(pattern.data(), len, 9);
        const uint32_t refBig = hashbig(pattern.data(), len, 9);
        for (size_t offset = 0; offset < 4; ++offset) {
            std::unique_ptr<uint8_t[]> block(new uint8_t[offset + len]);
            std::memcpy(block.get() + offset, pattern.data(), len);
            const uint8_t* key = block.get() + offset;
            uint32_t c = 3, b = 5;
            hashlittle2(key, len, &c, &b);
            EXPECT_EQ(refC, c) << len << "/" << offset;
            EXPECT_EQ(refB, b) << len << "/" << offset;
            EXPECT_EQ(refLittle, hashlittle(key, len, 9)) << len << "/" << offset;
            EXPECT_EQ(refBig, hashbig(key, len, 9)) << len << "/" << offset;
        }
    }
}

// On a little-endian host the word hashes equal the byte hash of the same
// memory, and the big-endian byte hash equals the little-endian one of the
// byte-swapped words; both as the published family is built.
TEST(Lookup3, WordAndByteOrderVariantsAgree)
{
    if (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__)
        GTEST_SKIP() << "little-endian relation";
    std::vector<uint32_t> words(10);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint32_t(0x9e3779b9u * (i + 1));

    for (size_t n = 0; n <= words.size(); ++n) {
        EXPECT_EQ(hashlittle(words.data(), 4 * n, 17), hashword(words.data(), n, 17)) << n;

        uint32_t c1 = 17, b1 = 4, c2 = 17, b2 = 4;
        hashlittle2(words.data(), 4 * n, &c1, &b1);
        hashword2(words.data(), n, &c2, &b2);
        EXPECT_EQ(c1, c2) << n;
        EXPECT_EQ(b1, b2) << n;

        std::vector<uint32_t> swapped(words.begin(), words.begin() + n);
        for (uint32_t& w : swapped)
            w = __builtin_bswap32(w);
        EXPECT_EQ(hashlittle(swapped.data(), 4 * n, 17), hashbig(words.data(), 4 * n, 17)) << n;
    }
}

// The published algorithm read one byte at a time, as its portable path
// does: the reference for every tail length the word loads shortcut.
void referenceLittle2(const uint8_t* k, size_t length, uint32_t* pc, uint32_t* pb)
{
    auto rot = [](uint32_t x, int r) { return (x << r) | (x >> (32 - r)); };
    uint32_t a, b, c;
    a = b = c = 0xdeadbeef + uint32_t(length) + *pc;
    c += *pb;
    auto mix = [&] {
        a -= c; a ^= rot(c, 4);  c += b;
        b -= a; b ^= rot(a, 6);  a += c;
        c -= b; c ^= rot(b, 8);  b += a;
        a -= c; a ^= rot(c, 16); c += b;
        b -= a; b ^= rot(a, 19); a += c;
        c -= b; c ^= rot(b, 4);  b += a;
    };
    for (; length > 12; length -= 12, k += 12) {
        for (int i = 0; i < 4; ++i) {
            a += uint32_t(k[i]) << (8 * i);
            b += uint32_t(k[4 + i]) << (8 * i);
            c += uint32_t(k[8 + i]) << (8 * i);
        }
        mix();
    }
    if (length == 0) {
        *pc = c;
        *pb = b;
        return;
    }
    uint32_t* words[3] = {&a, &b, &c};
    for (size_t i = 0; i < length; ++i) *words[i / 4] += uint32_t(k[i]) << (8 * (i % 4));
    c ^= b; c -= rot(b, 14);
    a ^= c; a -= rot(c, 11);
    b ^= a; b -= rot(a, 25);
    c ^= b; c -= rot(b, 16);
    a ^= c; a -= rot(c, 4);
    b ^= a; b -= rot(a, 14);
    c ^= b; c -= rot(b, 24);
    *pc = c;
    *pb = b;
}

TEST(Lookup3, EveryTailLengthMatchesTheByteAtATimeReference)
{
    uint8_t bytes[40];
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = uint8_t(0x9e * i + 0x37);
    for (size_t length = 0; length <= sizeof bytes; ++length) {
        for (uint64_t seed : {0ull, 1ull, 0xfedcba9876543210ull}) {
            uint32_t c = uint32_t(seed >> 32), b = uint32_t(seed);
            referenceLittle2(bytes, length, &c, &b);
            EXPECT_EQ((uint64_t(c) << 32) | b, Core::hashBytes(bytes, length, seed)) << length;
            uint32_t c2 = uint32_t(seed >> 32), b2 = uint32_t(seed);
            hashlittle2(bytes, length, &c2, &b2);
            EXPECT_EQ(c, c2) << length;
            EXPECT_EQ(b, b2) << length;
        }
    }
}

TEST(Lookup3, EveryByteAndSeedMatters)
{
    char key[20];
    std::memset(key, 'a', sizeof key);
    const uint64_t base = Core::hashBytes(key, sizeof key, 0);
    for (size_t i = 0; i < sizeof key; ++i) {
        key[i] ^= 1;
        EXPECT_NE(base, Core::hashBytes(key, sizeof key, 0)) << i;
        key[i] ^= 1;
    }
    EXPECT_NE(base, Core::hashBytes(key, sizeof key - 1, 0));
    EXPECT_NE(base, Core::hashBytes(key, sizeof key, 1));
    EXPECT_NE(base, Core::hashBytes(key, sizeof key, 1ull << 32));
}

}  // namespace
