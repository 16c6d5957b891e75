#include <gtest/gtest.h>

#include <sstream>

#include "core/collection/HashMap.h"
#include "core/lang/Blob.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/services/basic/ResourceId.h"
#include "core/services/transport/base/Msg.h"
#include "TransportFixtures.h"

using namespace Core;
using xqtest::bytes;
using xqtest::frame;

namespace {

std::string text(const Value& v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

}  // namespace

TEST(MsgTest, FrameBytesAreExact) {
    // The head is magic and the count of bytes after it; the values follow
    // with nothing in between or after.
    EXPECT_EQ(frame(Value(), Value()), bytes({2, 2, 0, 0, 0, 0, 0, 2, 0, 0}));
    EXPECT_EQ(frame(Value("ab"), Value()),
              bytes({2, 2, 0, 0, 0, 0, 0, 9, 0x0E, 0, 0, 0, 3, 'a', 'b', 0, 0}));

    // Bytes already in the encoder stay in front; the length counts only the
    // frame's own values.
    Encoder encoder;
    encoder.initialize(4);
    for (int i = 0; i < 5; ++i) encoder.writeNone();
    Msg().serialize(encoder);
    ASSERT_FALSE(encoder.hasFailed());
    EXPECT_EQ(std::string(encoder.getBuffer(), encoder.getLength()),
              bytes({0, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0, 0, 2, 0, 0}));
}

TEST(MsgTest, FramesRoundTripWholeAndSplit) {
    Ref<HashMap> map(new HashMap());
    map->insert(Value("name"), Value("gmp.hello"));
    map->insert(Value("count"), Value(42));
    std::string big(100000, 'x');
    Ref<Blob> blob(new Blob(big.data(), big.size()));
    Ref<ResourceId> rid(new ResourceId(MemberId(1, 0x0a000001, 9000, 7), 77));

    struct Case {
        const char* name;
        Value header;
        Value body;
    };
    const Case cases[] = {
        {"none", Value(), Value()},
        {"text alias, map body", Value("space1"), Value(map)},
        {"empty alias, int body", Value(""), Value(int64_t(-5))},
        {"resource id alias, large blob", Value(rid), Value(blob)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string f = frame(c.header, c.body);

        Decoder whole(f.data(), f.size());
        Msg a;
        ASSERT_EQ(a.deserialize(whole), 0);
        EXPECT_EQ(a.getHeader().compare(c.header), 0);
        EXPECT_EQ(a.getBody().compare(c.body), 0) << text(a.getBody());
        EXPECT_EQ(a.getEndPosition(), f.size());
        EXPECT_EQ(whole.getPosition(), f.size());

        Decoder split(f.data(), f.size());
        Msg b;
        ASSERT_EQ(b.deserializeToAlias(split), 0);
        EXPECT_EQ(b.getHeader().compare(c.header), 0);
        EXPECT_TRUE(b.getBody().isNone());
        // The decoder stands on the body: it reads as the body on its own.
        std::string header = frame(c.header, Value()).substr(Msg::HEAD_SIZE);
        EXPECT_EQ(split.getPosition(), Msg::HEAD_SIZE + header.size() - 1);
        ASSERT_EQ(b.deserializeFromAlias(split), 0);
        EXPECT_EQ(b.getBody().compare(c.body), 0);
        EXPECT_EQ(b.getEndPosition(), a.getEndPosition());
        EXPECT_EQ(split.getPosition(), whole.getPosition());
    }
}

TEST(MsgTest, FramesBackToBackReadOneAfterTheOther) {
    std::string big(5000, 'y');
    Ref<Blob> blob(new Blob(big.data(), big.size()));
    std::string f = frame(Value("first"), Value(blob)) + frame(Value(""), Value(int32_t(7))) +
                    frame(Value("third"), Value("z"));
    Decoder decoder(f.data(), f.size());
    Msg one, two, three;
    ASSERT_EQ(one.deserialize(decoder), 0);
    ASSERT_EQ(two.deserializeToAlias(decoder), 0);
    ASSERT_EQ(two.deserializeFromAlias(decoder), 0);
    ASSERT_EQ(three.deserialize(decoder), 0);
    EXPECT_EQ(one.getHeader().compare(Value("first")), 0);
    EXPECT_EQ(one.getBody().compare(Value(blob)), 0);
    EXPECT_EQ(two.getHeader().compare(Value("")), 0);
    EXPECT_EQ(two.getBody().getInt32(), 7);
    EXPECT_EQ(three.getHeader().compare(Value("third")), 0);
    EXPECT_EQ(decoder.getPosition(), f.size());
    Msg none;
    EXPECT_EQ(none.deserialize(decoder), -1);
}

TEST(MsgTest, LengthFieldIsNotCheckedByTheReader) {
    // The stream reader uses the length to cut frames; the frame reader reads
    // the values wherever they end.
    std::string f = frame(Value("ab"), Value(1));
    f[7] = 100;
    Decoder decoder(f.data(), f.size());
    Msg msg;
    EXPECT_EQ(msg.deserialize(decoder), 0);
    EXPECT_EQ(msg.getBody().getInt32(), 1);
}

TEST(MsgTest, BrokenFramesFailWithoutReadingPastTheBytes) {
    std::string good = frame(Value("alias"), Value("body"));
    struct Case {
        const char* name;
        std::string bytes;
        int whole;        // result of deserialize
        int toAlias;      // result of deserializeToAlias
    };
    const Case cases[] = {
        {"empty", "", -1, -1},
        {"shorter than the head", good.substr(0, 7), -1, -1},
        {"head only", good.substr(0, 8), -1, -1},
        {"bad magic", bytes({1, 2, 0, 0, 0, 0, 0, 2, 0, 0}), -1, -1},
        {"header is an end tag", bytes({2, 2, 0, 0, 0, 0, 0, 2, 17, 0}), -1, -1},
        {"header cut short", good.substr(0, 12), -1, -1},
        {"body cut short", good.substr(0, good.size() - 2), -1, 0},
        {"body missing", good.substr(0, good.size() - 9), -1, 0},
        {"string length past the end",
         bytes({2, 2, 0, 0, 0, 0, 0, 9, 0x0E, 0x7F, 0xFF, 0xFF, 0xFF, 'a', 'b', 0, 0}), -1, -1},
        {"unregistered object type",
         bytes({2, 2, 0, 0, 0, 0, 0, 9, 16, 0, 0, 0, 3, 'z', 'z', 0, 17}), -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A heap copy of exactly the bytes, so an over-read is caught by the
        // address sanitizer.
        std::vector<char> data(c.bytes.begin(), c.bytes.end());
        const char* p = data.empty() ? nullptr : data.data();
        {
            Decoder decoder(p, data.size());
            Msg msg;
            EXPECT_EQ(msg.deserialize(decoder), c.whole);
        }
        Decoder decoder(p, data.size());
        Msg msg;
        EXPECT_EQ(msg.deserializeToAlias(decoder), c.toAlias);
        if (c.toAlias == 0) {
            EXPECT_EQ(msg.deserializeFromAlias(decoder), -1);
        }
    }
}

TEST(MsgTest, HeadCheckRefusesOversizedFramesWithoutWrapping) {
    const uint32_t limit = 1000;
    struct Case {
        const char* name;
        std::string head;
        Msg::HeadCheck result;
        uint64_t frameSize;
    };
    const Case cases[] = {
        {"short", bytes({2, 2, 0, 0, 0, 0, 0}), Msg::HEAD_SHORT, 0},
        {"bad magic", bytes({2, 3, 0, 0, 0, 0, 0, 2}), Msg::HEAD_BAD_MAGIC, 0},
        {"smallest", bytes({2, 2, 0, 0, 0, 0, 0, 2}), Msg::HEAD_OK, 10},
        {"exactly the limit", bytes({2, 2, 0, 0, 0, 0, 0x03, 0xE0}), Msg::HEAD_OK, 1000},
        {"one above", bytes({2, 2, 0, 0, 0, 0, 0x03, 0xE1}), Msg::HEAD_TOO_LARGE, 1001},
        // 0xFFFFFFF8 + 8 would wrap to 0 in 32 bits.
        {"wraps in 32 bits", bytes({2, 2, 0, 0, 0xFF, 0xFF, 0xFF, 0xF8}), Msg::HEAD_TOO_LARGE,
         0x100000000ull},
        {"largest length", bytes({2, 2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), Msg::HEAD_TOO_LARGE,
         0x100000007ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> data(c.head.begin(), c.head.end());
        uint32_t magic = 0;
        uint64_t size = 0;
        EXPECT_EQ(Msg::checkHead(data.data(), data.size(), limit, magic, size), c.result);
        if (c.result == Msg::HEAD_OK || c.result == Msg::HEAD_TOO_LARGE) {
            EXPECT_EQ(size, c.frameSize);
        }
    }
    uint32_t magic = 0;
    uint64_t size = 0;
    EXPECT_EQ(Msg::checkHead(nullptr, 8, limit, magic, size), Msg::HEAD_SHORT);
}

TEST(MsgTest, MaxFrameSizeComesFromConfiguration) {
    EXPECT_EQ(Msg::getMaxFrameSize(nullptr), Msg::DEFAULT_MAX_FRAME_SIZE);
    struct Case {
        const char* name;
        Value value;
        uint32_t expected;
    };
    const Case cases[] = {
        {"absent", Value(), Msg::DEFAULT_MAX_FRAME_SIZE},
        {"number", Value(65536), 65536},
        {"text", Value("1048576"), 1048576},
        {"zero", Value(0), Msg::DEFAULT_MAX_FRAME_SIZE},
        {"not a number", Value("lots"), Msg::DEFAULT_MAX_FRAME_SIZE},
        {"negative", Value(-1), Msg::DEFAULT_MAX_FRAME_SIZE},
        {"below the smallest frame", Value(3), Msg::MIN_FRAME_SIZE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<HashMap> config(new HashMap());
        if (!c.value.isNone()) config->insert(Value(Msg::MAX_FRAME_SIZE_KEY), c.value);
        EXPECT_EQ(Msg::getMaxFrameSize(config.get()), c.expected);
    }
}

TEST(MsgTest, RegisteredSubjectsAreSensitive) {
    // Nothing is sensitive until its owner registers it.
    const char* const subject = "test.msg.credentials";
    std::string f = frame(Value("space"), Value(subject));
    EXPECT_FALSE(Msg::isSensitive(Value(subject), f.data(), f.size()));
    Msg::addSensitiveSubject(StringValue(subject));
    Msg::addSensitiveSubject(StringValue(subject));
    EXPECT_TRUE(Msg::isSensitive(Value(), f.data(), f.size()));
    EXPECT_TRUE(Msg::isSensitive(Value(subject), nullptr, 0));
    std::string plain = frame(Value("space"), Value("hello"));
    EXPECT_FALSE(Msg::isSensitive(Value("space"), plain.data(), plain.size()));
}
