#include "core/services/basic/MemberId.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/algorithms/Lookup3.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/services/basic/ResourceId.h"

using Core::Decoder;
using Core::Encoder;
using Core::Exception;
using Core::MemberId;
using Core::Ref;
using Core::ResourceId;
using Core::StringValue;
using Core::TVector;

namespace {

typedef std::vector<unsigned char> Bytes;

// 10.0.0.1, port 50000, 255 s, 123 ms.
const MemberId EXAMPLE(255, 0x0A000001, 50000, 123);

const Bytes EXAMPLE_ITEMS = {0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x08,
                             0x0a, 0x00, 0x00, 0x01, 0x07, 0xc3, 0x50, 0x07, 0x00, 0x7b};

Bytes resourceItem(const Bytes& members) {
    Bytes out = {16, 0, 0, 0, 11};
    const char* name = "ResourceId";
    out.insert(out.end(), name, name + 11);
    out.insert(out.end(), EXAMPLE_ITEMS.begin(), EXAMPLE_ITEMS.end());
    out.insert(out.end(), members.begin(), members.end());
    out.push_back(17);
    return out;
}

// The 46-byte item of the example member with number 42.
const Bytes RESOURCE_ITEM = resourceItem({0x09, 0, 0, 0, 0, 0, 0, 0, 0x2a});

template <class T>
Bytes encode(const T& value) {
    Encoder encoder;
    EXPECT_EQ(0, encoder.initialize(8));
    value.serialize(encoder);
    EXPECT_FALSE(encoder.hasFailed());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(encoder.getBuffer());
    return Bytes(p, p + encoder.getLength());
}

Decoder decoderOf(const Bytes& bytes) {
    return Decoder(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

struct Fields {
    uint64_t seconds;
    uint32_t address;
    uint16_t port;
    uint16_t millis;
};

bool operator==(const Fields& a, const Fields& b) {
    return a.seconds == b.seconds && a.address == b.address && a.port == b.port &&
           a.millis == b.millis;
}

std::ostream& operator<<(std::ostream& out, const Fields& f) {
    return out << std::hex << f.address << "-" << f.port << "-" << f.seconds << "-" << f.millis;
}

Fields fieldsOf(const MemberId& id) {
    return {id.getSeconds(), id.getAddress(), id.getPort(), id.getMilliseconds()};
}

}  // namespace

TEST(MemberId, ImageIsTheFieldsBigEndian) {
    unsigned char image[16];
    std::memcpy(image, &EXAMPLE, sizeof image);
    const unsigned char expected[16] = {0, 0, 0, 0, 0, 0, 0, 0xff, 0x0a, 0, 0, 1, 0xc3, 0x50, 0, 0x7b};
    EXPECT_EQ(0, std::memcmp(expected, image, 16));
    EXPECT_EQ((Fields{255, 0x0A000001, 50000, 123}), fieldsOf(EXAMPLE));

    MemberId id;
    EXPECT_EQ((Fields{0, 0, 0, 0}), fieldsOf(id));
    id.setSeconds(255);
    id.setAddress(0x0A000001);
    id.setPort(50000);
    id.setMilliseconds(123);
    EXPECT_EQ(EXAMPLE, id);
}

TEST(MemberId, TextForms) {
    EXPECT_EQ(StringValue("a000001-c350-ff-7b"), EXAMPLE.toString());
    EXPECT_EQ(StringValue("a000001-c350"), EXAMPLE.toMemberName());
    EXPECT_EQ(StringValue("10.0.0.1"), EXAMPLE.getIpAsStr());

    const MemberId zeros(0x5f5e0ff, 0xC0A80A01, 0, 0);
    EXPECT_EQ(StringValue("c0a80a01-0-5f5e0ff-0"), zeros.toString());
    EXPECT_EQ(StringValue("192.168.10.1"), zeros.getIpAsStr());
    const MemberId high(UINT64_MAX, 0xFFFFFFFF, 0xFFFF, 999);
    EXPECT_EQ(StringValue("ffffffff-ffff-ffffffffffffffff-3e7"), high.toString());
    EXPECT_EQ(StringValue("255.255.255.255"), high.getIpAsStr());
}

TEST(MemberId, FromString) {
    struct Case {
        const char* text;
        Fields fields;
    };
    const Case cases[] = {
        {"a000001-c350-ff-7b", {255, 0x0A000001, 50000, 123}},
        {"A000001-C350-FF-7B", {255, 0x0A000001, 50000, 123}},
        {"0xa000001-0XC350-0xff-0x7B", {255, 0x0A000001, 50000, 123}},
        // Runs of "-" count as one, and "-" at the ends are ignored.
        {"--a000001---c350-ff-7b-", {255, 0x0A000001, 50000, 123}},
        {"1-2-3-4-5-6", {3, 1, 2, 4}},
        // The port and milliseconds keep the low 16 bits.
        {"1-12345-3-fffff", {3, 1, 0x2345, 0xFFFF}},
        // A field that does not parse takes the reader's value: 0, or all
        // ones for a 32-bit field longer than ten characters.
        {"zz-c350-ff-7b", {255, 0, 50000, 123}},
        {"a000001-12345678901-ff-7b", {255, 0x0A000001, 0xFFFF, 123}},
        {"a000001-c350-12345678901234567-7b", {0, 0x0A000001, 50000, 123}},
        // Missing fields read as 0, never past the text.
        {"a000001-c350", {0, 0x0A000001, 50000, 0}},
        {"a000001", {0, 0x0A000001, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"---", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        MemberId id(9, 9, 9, 9);
        id.fromString(c.text);
        EXPECT_EQ(c.fields, fieldsOf(id)) << "'" << c.text << "'";
    }

    MemberId id;
    TVector<std::string> tokens;
    tokens.push_back("stale");
    id.fromString("a000001-c350-ff-7b-2a-x", tokens);
    EXPECT_EQ(EXAMPLE, id);
    ASSERT_EQ(6u, tokens.size());
    EXPECT_EQ("a000001", tokens[0]);
    EXPECT_EQ("2a", tokens[4]);
    EXPECT_EQ("x", tokens[5]);

    MemberId back;
    back.fromString(EXAMPLE.toString());
    EXPECT_EQ(EXAMPLE, back);
}

TEST(MemberId, WireForm) {
    EXPECT_EQ(EXAMPLE_ITEMS, encode(EXAMPLE));

    Decoder decoder = decoderOf(EXAMPLE_ITEMS);
    MemberId id;
    ASSERT_EQ(0, id.deserialize(decoder));
    EXPECT_EQ(EXAMPLE, id);
    EXPECT_EQ(EXAMPLE_ITEMS.size(), decoder.getPosition());
}

TEST(MemberId, ReadingStopsAtTheFirstWrongItem) {
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t result;
        Fields fields;  // starting from 1-1-1-1
    };
    const Case cases[] = {
        {"wrong first tag", {0x08, 0x0a, 0x00, 0x00, 0x01}, -1, {1, 1, 1, 1}},
        {"wrong second tag: the first keeps its new value",
         {0x09, 0, 0, 0, 0, 0, 0, 0, 0xff, 0x07, 0xc3, 0x50}, -1, {255, 1, 1, 1}},
        {"truncated inside an item", Bytes(EXAMPLE_ITEMS.begin(), EXAMPLE_ITEMS.end() - 1), -1,
         {255, 0x0A000001, 50000, 1}},
        {"bytes end before an item", Bytes(EXAMPLE_ITEMS.begin(), EXAMPLE_ITEMS.begin() + 9), -1,
         {255, 1, 1, 1}},
        // An end item in place of a field leaves it (and those after it).
        {"end in place of the port",
         {0x09, 0, 0, 0, 0, 0, 0, 0, 0xff, 0x08, 0x0a, 0x00, 0x00, 0x01, 17}, 0,
         {255, 0x0A000001, 1, 1}},
        {"end at once", {17}, 0, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemberId id(1, 1, 1, 1);
        Decoder decoder = decoderOf(c.bytes);
        EXPECT_EQ(c.result, id.deserialize(decoder));
        EXPECT_EQ(c.fields, fieldsOf(id));
        if (c.result == 0) {
            EXPECT_EQ(Decoder::STATE_ENDED, decoder.getState());
            EXPECT_EQ(17, decoder.peekTag());  // the end item stays for the enclosing object
        }
    }
}

TEST(MemberId, OrderEqualityAndHash) {
    // Seconds first, then address, port and milliseconds, each unsigned.
    const MemberId ascending[] = {
        MemberId(1, 0xFFFFFFFF, 0xFFFF, 0xFFFF), MemberId(2, 0, 0, 0),
        MemberId(2, 1, 0, 0),                    MemberId(2, 0x80000000, 0, 0),
        MemberId(2, 0x80000000, 1, 0),           MemberId(2, 0x80000000, 0x100, 0),
        MemberId(2, 0x80000000, 0x100, 1),       MemberId(0x100, 0, 0, 0),
    };
    const size_t n = sizeof ascending / sizeof ascending[0];
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            SCOPED_TRACE(std::to_string(i) + " vs " + std::to_string(j));
            const int64_t expected = i < j ? -1 : (i > j ? 1 : 0);
            EXPECT_EQ(expected, Core::TComparator<MemberId>::compare(ascending[i], ascending[j]));
            EXPECT_EQ(i < j, ascending[i] < ascending[j]);
            EXPECT_EQ(i == j, ascending[i] == ascending[j]);
            EXPECT_EQ(i != j, ascending[i] != ascending[j]);
            EXPECT_EQ(i >= j, ascending[i] >= ascending[j]);
        }
    }

    // hashword2 over the image's big-endian words, both initial values 0.
    const uint32_t words[4] = {0, 0xff, 0x0A000001, 0xC350007B};
    uint32_t primary = 0, secondary = 0;
    hashword2(words, 4, &primary, &secondary);
    const uint64_t expected = (static_cast<uint64_t>(primary) << 32) | secondary;
    EXPECT_EQ(expected, Core::TComparator<MemberId>::hash(EXAMPLE));
    EXPECT_EQ(expected, MemberId(255, 0x0A000001, 50000, 123).hash());
    EXPECT_NE(expected, Core::TComparator<MemberId>::hash(MemberId(255, 0x0A000001, 50000, 124)));
}

TEST(ResourceId, TextForms) {
    ResourceId rid(EXAMPLE, 42);
    EXPECT_EQ(StringValue("a000001-c350-ff-7b-2a"), rid.toString());
    std::ostringstream out;
    rid.streamOut(out, Core::FORMAT_EXPANDED, 2);
    EXPECT_EQ("\t\t<ResourceId> a000001-c350-ff-7b-2a </ResourceId>", out.str());

    ResourceId back;
    ASSERT_FALSE(back.fromString("A000001-0xC350-ff-7b-0x2A"));
    EXPECT_EQ(0, back.compare(&rid));
    EXPECT_EQ(EXAMPLE, back.getId());
    EXPECT_EQ(42u, back.getNumber());

    // Exactly five fields, checked before anything is parsed.
    const char* bad[] = {"a000001-c350-ff-7b", "a000001-c350-ff-7b-2a-1", "", "-----"};
    for (const char* text : bad) {
        ResourceId r(EXAMPLE, 7);
        Ref<Exception> err = r.fromString(text);
        ASSERT_TRUE(err) << "'" << text << "'";
        EXPECT_EQ(Core::CoreErrors::INVALID_ARG, err->getRootCause());
        EXPECT_TRUE(err->getRootMsg().isEmpty());
        EXPECT_EQ(EXAMPLE, r.getId());
        EXPECT_EQ(7u, r.getNumber());
    }
}

TEST(ResourceId, WireForm) {
    ResourceId rid(EXAMPLE, 42);
    ASSERT_EQ(46u, RESOURCE_ITEM.size());
    EXPECT_EQ(RESOURCE_ITEM, encode(rid));

    // Recreated by name through the registry, as a reader of objects does.
    Decoder decoder = decoderOf(RESOURCE_ITEM);
    const char* name = nullptr;
    ASSERT_EQ(0, decoder.peekObjectHeader(name));
    Ref<Core::Object> made = Core::Factory::create(name);
    ASSERT_TRUE(made);
    EXPECT_EQ(StringValue("0-0-0-0-0"), dynamic_cast<ResourceId&>(*made).toString());
    ASSERT_EQ(0, made->deserialize(decoder));
    EXPECT_EQ(0, made->compare(&rid));
    EXPECT_EQ(0, rid.compare(made.get()));
    EXPECT_EQ(RESOURCE_ITEM.size(), decoder.getPosition());

    Ref<Core::Object> copy = rid.clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(0, copy->compare(&rid));
}

TEST(ResourceId, ReadingEdgeCases) {
    Bytes otherName = RESOURCE_ITEM;
    otherName[5] = 'X';
    Bytes endOnly = {17};
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t result;
        uint64_t number;  // starting from 7
    };
    const Case cases[] = {
        {"newer writer's extra items are skipped",
         resourceItem({0x09, 0, 0, 0, 0, 0, 0, 0, 0x2a, 0x0e, 0, 0, 0, 2, 'x', 0, 16, 0, 0, 0, 2,
                       'Q', 0, 0x01, 1, 17}),
         0, 42},
        {"end in place of the number keeps it", resourceItem({}), 0, 7},
        {"another type name", otherName, -1, 7},
        {"end where the object should start", endOnly, -1, 7},
        {"number with another tag", resourceItem({0x08, 0, 0, 0, 0x2a}), -1, 7},
        {"garbage before the end", resourceItem({0x09, 0, 0, 0, 0, 0, 0, 0, 0x2a, 0xEE}), -1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResourceId rid(MemberId(1, 1, 1, 1), 7);
        Decoder decoder = decoderOf(c.bytes);
        EXPECT_EQ(c.result, rid.deserialize(decoder));
        EXPECT_EQ(c.number, rid.getNumber());
        if (c.result == 0) {
            EXPECT_EQ(EXAMPLE, rid.getId());
            EXPECT_EQ(c.bytes.size(), decoder.getPosition());
        } else {
            EXPECT_EQ(MemberId(1, 1, 1, 1), rid.getId());
        }
    }

    // Every cut of the item fails without reading past it.
    for (size_t n = 0; n < RESOURCE_ITEM.size(); ++n) {
        Bytes cut(RESOURCE_ITEM.begin(), RESOURCE_ITEM.begin() + n);
        ResourceId rid;
        Decoder decoder = decoderOf(cut);
        EXPECT_EQ(-1, rid.deserialize(decoder)) << n << " bytes";
    }
}

TEST(ResourceId, CompareAndHash) {
    const MemberId older(100, 0x0A000001, 50000, 0);
    const MemberId newer(101, 0x0A000001, 50000, 0);
    // Same member: by number, unsigned. Different members: by member id,
    // whatever the numbers.
    auto cmp = [](const ResourceId& a, const ResourceId& b) { return a.compare(&b); };
    EXPECT_EQ(-1, cmp(ResourceId(older, 1), ResourceId(older, 2)));
    EXPECT_EQ(1, cmp(ResourceId(older, UINT64_MAX), ResourceId(older, 2)));
    EXPECT_EQ(0, cmp(ResourceId(older, 5), ResourceId(older, 5)));
    EXPECT_EQ(-1, cmp(ResourceId(older, UINT64_MAX), ResourceId(newer, 0)));
    EXPECT_EQ(1, cmp(ResourceId(newer, 0), ResourceId(older, UINT64_MAX)));
    Core::Object plain;
    ResourceId rid(older, 1);
    EXPECT_EQ(rid.Core::Object::compare(&plain), rid.compare(&plain));

    // Sum of the member id's hash and the number's (low word first), both
    // with the seed split into the two initial values.
    const uint64_t seed = 0x1122334455667788ULL;
    const uint64_t number = 0x0000000A0000002BULL;
    const uint32_t memberWords[4] = {0, 100, 0x0A000001, 0xC3500000};
    const uint32_t numberWords[2] = {0x2B, 0x0A};
    const uint64_t expected =
        Core::hashWords(memberWords, 4, seed) + Core::hashWords(numberWords, 2, seed);
    EXPECT_EQ(expected, ResourceId(older, number).hash(seed));
    EXPECT_NE(expected, ResourceId(older, number).hash(seed + 1));
    EXPECT_NE(expected, ResourceId(newer, number).hash(seed));
}

namespace {

// The address and port are held in network order, so the text, the wire
// bytes and the order all read most significant byte first.
TEST(MemberIdByteOrderTest, AddressAndPortReadMostSignificantFirst) {
    const MemberId id(7, 0xC0A80001, 50000, 9);  // 192.168.0.1:50000
    EXPECT_EQ(StringValue("c0a80001-c350"), id.toMemberName());
    EXPECT_EQ(StringValue("192.168.0.1"), id.getIpAsStr());
    unsigned char image[16];
    std::memcpy(image, &id, sizeof image);
    const unsigned char addressAndPort[6] = {0xc0, 0xa8, 0x00, 0x01, 0xc3, 0x50};
    EXPECT_EQ(0, std::memcmp(image + 8, addressAndPort, 6));
    // 10.0.0.2 sorts before 192.168.0.1 although its low byte is larger.
    EXPECT_LT(MemberId(7, 0x0A000002, 50000, 9).compare(id), 0);
}

}  // namespace
