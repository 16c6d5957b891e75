#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const Core::Encoder& e) {
    return Bytes(e.getBuffer(), e.getBuffer() + e.getLength());
}

template <class F>
Bytes encode(F write) {
    Core::Encoder e;
    e.initialize(128);
    write(e);
    EXPECT_FALSE(e.hasFailed());
    return bytesOf(e);
}

Core::Decoder decoderOver(const Bytes& b) {
    return Core::Decoder(reinterpret_cast<const char*>(b.data()), static_cast<uint32_t>(b.size()));
}

TEST(EncoderTest, ItemBytes) {
    struct Case {
        const char* name;
        void (*write)(Core::Encoder&);
        Bytes expected;
    };
    const Case cases[] = {
        {"none", [](Core::Encoder& e) { e.writeNone(); }, {0x00}},
        {"bool", [](Core::Encoder& e) { e.writeBool(true); }, {0x01, 0x01}},
        {"int32 -2", [](Core::Encoder& e) { e.writeInt32(-2); }, {0x04, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"uint16", [](Core::Encoder& e) { e.writeUint16(0x0102); }, {0x07, 0x01, 0x02}},
        {"int64", [](Core::Encoder& e) { e.writeInt64(1); }, {0x05, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"float32 1.0", [](Core::Encoder& e) { e.writeFloat32(1.0f); }, {0x0A, 0x3F, 0x80, 0, 0}},
        {"string ab", [](Core::Encoder& e) { e.writeString("ab"); },
         {0x0E, 0, 0, 0, 3, 'a', 'b', 0}},
        {"empty string", [](Core::Encoder& e) { e.writeString(""); }, {0x0E, 0, 0, 0, 1, 0}},
        {"blob", [](Core::Encoder& e) { e.writeBlob("\x01\x02", 2); }, {0x0D, 0, 0, 0, 2, 1, 2}},
        {"header Tuple", [](Core::Encoder& e) { e.writeObjectHeader("Tuple"); },
         {0x10, 0, 0, 0, 6, 'T', 'u', 'p', 'l', 'e', 0}},
        {"date-time", [](Core::Encoder& e) { e.writeDateTime(2016, 2, 7, 14, 5, 9, 45); },
         {0x0F, 0x07, 0xE0, 0x02, 0x07, 0x0E, 0x05, 0x09, 0x00, 0x2D}},
        {"end", [](Core::Encoder& e) { e.writeEnd(); }, {0x11}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode(c.write), c.expected) << c.name;
    }
}

TEST(EncoderTest, GrowthDoublesAndUninitialisedFails) {
    Core::Encoder e;
    e.initialize(128);
    for (int i = 0; i < 128; ++i) e.writeNone();
    EXPECT_EQ(e.getCapacity(), 128u);
    e.writeNone();
    EXPECT_EQ(e.getCapacity(), 256u);
    for (int i = 0; i < 128; ++i) e.writeNone();
    EXPECT_EQ(e.getCapacity(), 512u);
    EXPECT_FALSE(e.hasFailed());

    Core::Encoder never;
    never.writeInt32(5);
    EXPECT_EQ(never.getLength(), 0u);
    EXPECT_TRUE(never.hasFailed());  // a dropped item is never silent
    EXPECT_EQ(never.initialize(0), -1);
}

TEST(DecoderTest, ReadsBackEveryKind) {
    Bytes b = encode([](Core::Encoder& e) {
        e.writeBool(true);
        e.writeInt8(-5);
        e.writeInt16(-300);
        e.writeInt32(-70000);
        e.writeInt64(-5000000000LL);
        e.writeUint8(200);
        e.writeUint16(60000);
        e.writeUint32(4000000000u);
        e.writeUint64(~0ULL);
        e.writeFloat32(1.5f);
        e.writeFloat64(-2.25);
        e.writeString("hi");
        e.writeBlob("xyz", 3);
    });
    Core::Decoder d = decoderOver(b);
    bool bo;
    int8_t i8;
    int16_t i16;
    int32_t i32;
    int64_t i64;
    uint8_t u8;
    uint16_t u16;
    uint32_t u32;
    uint64_t u64;
    float f;
    double db;
    const char* s;
    uint32_t n;
    ASSERT_EQ(d.readBool(bo), 0);
    EXPECT_TRUE(bo);
    ASSERT_EQ(d.readInt8(i8), 0);
    EXPECT_EQ(i8, -5);
    ASSERT_EQ(d.readInt16(i16), 0);
    EXPECT_EQ(i16, -300);
    ASSERT_EQ(d.readInt32(i32), 0);
    EXPECT_EQ(i32, -70000);
    ASSERT_EQ(d.readInt64(i64), 0);
    EXPECT_EQ(i64, -5000000000LL);
    ASSERT_EQ(d.readUint8(u8), 0);
    EXPECT_EQ(u8, 200);
    ASSERT_EQ(d.readUint16(u16), 0);
    EXPECT_EQ(u16, 60000);
    ASSERT_EQ(d.readUint32(u32), 0);
    EXPECT_EQ(u32, 4000000000u);
    ASSERT_EQ(d.readUint64(u64), 0);
    EXPECT_EQ(u64, ~0ULL);
    ASSERT_EQ(d.readFloat32(f), 0);
    EXPECT_EQ(f, 1.5f);
    ASSERT_EQ(d.readFloat64(db), 0);
    EXPECT_EQ(db, -2.25);
    ASSERT_EQ(d.readString(s, n), 0);
    EXPECT_EQ(std::string(s, n), std::string("hi", 3));
    ASSERT_EQ(d.readBlob(s, n), 0);
    EXPECT_EQ(std::string(s, n), "xyz");
    EXPECT_EQ(d.remaining(), 0u);
    EXPECT_EQ(d.readInt32(i32), -1);  // nothing left
}

TEST(DecoderTest, WrongTagFailsWithoutMoving) {
    Bytes b = encode([](Core::Encoder& e) { e.writeInt16(7); });
    Core::Decoder d = decoderOver(b);
    int32_t v;
    EXPECT_EQ(d.readInt32(v), -1);
    EXPECT_EQ(d.getPosition(), 0u);
}

TEST(DecoderTest, MissingMemberReadsDefaultAndEndCloses) {
    Bytes b = encode([](Core::Encoder& e) {
        e.writeObjectHeader("Obj");
        e.writeInt32(9);
        e.writeEnd();
    });
    Core::Decoder d = decoderOver(b);
    const char* name;
    ASSERT_EQ(d.readObjectHeader(name), 0);
    EXPECT_STREQ(name, "Obj");
    int32_t a = -1, missing = -1;
    ASSERT_EQ(d.readInt32(a), 0);
    uint32_t before = d.getPosition();
    ASSERT_EQ(d.readInt32(missing), 0);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(d.getPosition(), before);  // end item not consumed
    EXPECT_EQ(d.getState(), Core::Decoder::STATE_ENDED);
    ASSERT_EQ(d.decodeSequenceEnd(), 0);
    EXPECT_EQ(d.getState(), Core::Decoder::STATE_NORMAL);
    EXPECT_EQ(d.remaining(), 0u);
    EXPECT_EQ(d.getDepth(), 0);
}

// A newer writer adds a third member, itself a nested object, which an older
// reader knowing two members skips; the next object is then read correctly.
TEST(DecoderTest, UnknownTrailingMembersAreSkipped) {
    Bytes b = encode([](Core::Encoder& e) {
        e.writeObjectHeader("Outer");
        e.writeInt32(1);
        e.writeString("two");
        e.writeObjectHeader("Inner");
        e.writeInt64(3);
        e.writeObjectHeader("Deeper");
        e.writeEnd();
        e.writeEnd();
        e.writeEnd();
        e.writeInt32(42);  // the item after the object
    });
    Core::Decoder d = decoderOver(b);
    const char* name;
    int32_t one;
    const char* s;
    uint32_t n;
    ASSERT_EQ(d.readObjectHeader(name), 0);
    ASSERT_EQ(d.readInt32(one), 0);
    ASSERT_EQ(d.readString(s, n), 0);
    ASSERT_EQ(d.decodeSequenceEnd(), 0);
    EXPECT_EQ(d.getDepth(), 0);
    int32_t after = 0;
    ASSERT_EQ(d.readInt32(after), 0);
    EXPECT_EQ(after, 42);
}

// The outer object is cut short before its nested member: the nested object
// reads as missing and closes virtually; the outer end is consumed once.
TEST(DecoderTest, NestedObjectMissingClosesVirtually) {
    Bytes b = encode([](Core::Encoder& e) {
        e.writeObjectHeader("Outer");
        e.writeInt32(1);
        e.writeEnd();
        e.writeInt32(77);
    });
    Core::Decoder d = decoderOver(b);
    const char* name;
    int32_t v;
    ASSERT_EQ(d.readObjectHeader(name), 0);
    ASSERT_EQ(d.readInt32(v), 0);
    ASSERT_EQ(d.readObjectHeader(name), 0);
    EXPECT_EQ(name, nullptr);
    int64_t inner = 5;
    ASSERT_EQ(d.readInt64(inner), 0);
    EXPECT_EQ(inner, 0);
    ASSERT_EQ(d.decodeSequenceEnd(), 0);  // inner: virtual close
    ASSERT_EQ(d.readInt32(v), 0);          // outer member after it: default
    ASSERT_EQ(d.decodeSequenceEnd(), 0);  // outer consumes the end
    EXPECT_EQ(d.getDepth(), 0);
    ASSERT_EQ(d.readInt32(v), 0);
    EXPECT_EQ(v, 77);
}

TEST(DecoderTest, SkipSizes) {
    Bytes b = encode([](Core::Encoder& e) {
        e.writeDateTime(2016, 2, 7, 14, 5, 9, 45);
        e.writeString("abc");
        e.writeObjectHeader("X");
    });
    Core::Decoder d = decoderOver(b);
    ASSERT_EQ(d.skip(), 0);
    EXPECT_EQ(d.getPosition(), 10u);
    ASSERT_EQ(d.skip(), 0);
    EXPECT_EQ(d.getPosition(), 19u);
    ASSERT_EQ(d.skip(), 0);
    EXPECT_EQ(d.remaining(), 0u);
    EXPECT_EQ(d.skip(), -1);
}

// Lengths and sizes that run past the buffer fail instead of over-reading.
TEST(DecoderTest, BoundedByTheBytesGiven) {
    const Bytes cases[] = {
        {0x0E, 0x7F, 0xFF, 0xFF, 0xFF, 'a'},  // string longer than the buffer
        {0x0D, 0, 0, 0},                      // blob length cut
        {0x05, 1, 2, 3},                      // int64 cut
        {0x10, 0xFF, 0xFF, 0xFF, 0xFF},       // header longer than the buffer
        {0x0C},                               // object kind is never an item
        {0x63},                               // unknown tag
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Bytes& b = cases[i];
        Core::Decoder d = decoderOver(b);
        const char* p;
        uint32_t n;
        int64_t v;
        // Every read fails and leaves the position where it was.
        EXPECT_EQ(d.readString(p, n), -1) << i;
        EXPECT_EQ(d.readBlob(p, n), -1) << i;
        EXPECT_EQ(d.readInt64(v), -1) << i;
        EXPECT_EQ(d.readObjectHeader(p), -1) << i;
        EXPECT_EQ(d.getPosition(), 0u) << i;
        EXPECT_EQ(d.skip(), -1) << i;
        EXPECT_EQ(d.decodeSequenceEnd(), -1) << i;
    }
}

TEST(DecoderTest, HeaderNameMustBeTerminated) {
    Bytes b = {0x10, 0, 0, 0, 3, 'a', 'b', 'c'};
    Core::Decoder d = decoderOver(b);
    const char* name = nullptr;
    EXPECT_EQ(d.readObjectHeader(name), -1);
    EXPECT_EQ(name, nullptr);
}

TEST(DecoderTest, DepthIsBounded) {
    Core::Encoder e;
    e.initialize(128);
    for (int i = 0; i < Core::Decoder::MAX_DEPTH + 5; ++i) e.writeObjectHeader("N");
    Bytes b = bytesOf(e);
    Core::Decoder d = decoderOver(b);
    const char* name;
    int ok = 0;
    while (d.readObjectHeader(name) == 0) ++ok;
    EXPECT_EQ(ok, Core::Decoder::MAX_DEPTH);
}

}  // namespace

// Encoders reuse a released buffer on the same thread: encoders alive at
// once never share one, a buffer handed to the caller is never reused, and a
// reused buffer starts empty with the capacity asked for.
TEST(EncoderTest, ReusedBuffersAreNeverShared) {
    const char* released = nullptr;
    {
        Core::Encoder first;
        ASSERT_EQ(0, first.initialize(64));
        first.writeInt32(7);
        released = first.getBuffer();
    }
    Core::Encoder outer;
    ASSERT_EQ(0, outer.initialize(32));
    EXPECT_EQ(released, outer.getBuffer());  // the spare, reused
    EXPECT_EQ(0u, outer.getLength());
    EXPECT_EQ(32u, outer.getCapacity());
    outer.writeInt32(1);
    {
        Core::Encoder inner;
        ASSERT_EQ(0, inner.initialize(32));
        EXPECT_NE(outer.getBuffer(), inner.getBuffer());
        inner.writeInt32(2);
        char* taken = inner.takeBuffer();
        Core::Encoder after;
        ASSERT_EQ(0, after.initialize(32));
        EXPECT_NE(taken, after.getBuffer());
        Core::Encoder::freeData(taken);
    }
    EXPECT_EQ(std::vector<unsigned char>({0x04, 0, 0, 0, 1}),
              std::vector<unsigned char>(outer.getBuffer(), outer.getBuffer() + outer.getLength()));
}
