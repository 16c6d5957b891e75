#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/lang/BigEndian.h"

namespace {

using Core::BigEndian;

// Most significant byte first, at any address, and each read gives back what
// the write of the same width put there.
TEST(BigEndianTest, NetworkOrderAtAnyOffset) {
    for (size_t offset = 0; offset < 8; ++offset) {
        SCOPED_TRACE(offset);
        unsigned char buffer[24] = {};
        BigEndian::write16(buffer + offset, 0x0102);
        EXPECT_EQ(0, std::memcmp(buffer + offset, "\x01\x02", 2));
        EXPECT_EQ(0x0102u, BigEndian::read16(buffer + offset));

        BigEndian::write32(buffer + offset, 0x01020304u);
        EXPECT_EQ(0, std::memcmp(buffer + offset, "\x01\x02\x03\x04", 4));
        EXPECT_EQ(0x01020304u, BigEndian::read32(buffer + offset));

        BigEndian::write64(buffer + offset, 0x0102030405060708ull);
        EXPECT_EQ(0, std::memcmp(buffer + offset, "\x01\x02\x03\x04\x05\x06\x07\x08", 8));
        EXPECT_EQ(0x0102030405060708ull, BigEndian::read64(buffer + offset));
        // Nothing written around the value.
        for (size_t i = 0; i < offset; ++i) EXPECT_EQ(0, buffer[i]);
        for (size_t i = offset + 8; i < sizeof buffer; ++i) EXPECT_EQ(0, buffer[i]);
    }
    const unsigned char high[] = {0xFF, 0xFE, 0x80, 0x00, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(0xFFFEu, BigEndian::read16(high));
    EXPECT_EQ(0xFFFE8000u, BigEndian::read32(high));
    EXPECT_EQ(0xFFFE800000000001ull, BigEndian::read64(high));
}

}  // namespace
