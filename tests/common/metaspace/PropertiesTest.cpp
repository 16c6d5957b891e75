#include <gtest/gtest.h>

#include <string>

#include "common/metaspace/Properties.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace {

std::string image(const Core::Object& object) {
    Core::Encoder encoder;
    EXPECT_EQ(encoder.initialize(16), 0);
    object.serialize(encoder);
    EXPECT_FALSE(encoder.hasFailed());
    return std::string(encoder.getBuffer(), encoder.getLength());
}

int32_t readInto(XQ::Properties& props, const std::string& bytes, uint32_t* position = nullptr) {
    Core::Decoder decoder(bytes.data(), static_cast<uint32_t>(bytes.size()));
    int32_t rc = props.deserialize(decoder);
    if (position) *position = decoder.getPosition();
    return rc;
}

const std::string HEADER = std::string("\x10\x00\x00\x00\x0b", 5) + std::string("Properties\0", 11);

TEST(PropertiesTest, EmptyMapImage) {
    XQ::Properties empty;
    EXPECT_EQ(image(empty), HEADER + "\x11");

    XQ::Properties back;
    EXPECT_EQ(readInto(back, image(empty)), 0);
    EXPECT_EQ(back.size(), 0u);
}

TEST(PropertiesTest, EntriesGoOutInKeyOrderAndComeBack) {
    XQ::Properties props;
    props.insert(Core::Value("version"), Core::Value(7));
    props.insert(Core::Value("file_time"), Core::Value(123456789L));
    props.insert(Core::Value("header_size"), Core::Value("4096"));
    props.insert(Core::Value("missing"), Core::Value(static_cast<Core::Object*>(nullptr)));

    const std::string bytes = image(props);
    EXPECT_LT(bytes.find("file_time"), bytes.find("header_size"));
    EXPECT_LT(bytes.find("header_size"), bytes.find("missing"));
    EXPECT_LT(bytes.find("missing"), bytes.find("version"));
    // The null object goes out as the single byte 0, as a none value does.
    XQ::Properties withNone;
    withNone.insert(Core::Value("version"), Core::Value(7));
    withNone.insert(Core::Value("file_time"), Core::Value(123456789L));
    withNone.insert(Core::Value("header_size"), Core::Value("4096"));
    withNone.insert(Core::Value("missing"), Core::Value());
    EXPECT_EQ(bytes, image(withNone));

    XQ::Properties back;
    ASSERT_EQ(readInto(back, bytes), 0);
    EXPECT_EQ(back.size(), 4u);
    EXPECT_EQ(back.getValue(Core::Value("version"))->compare(Core::Value(7)), 0);
    EXPECT_EQ(back.getValue(Core::Value("header_size"))->compare(Core::Value("4096")), 0);
    EXPECT_TRUE(back.getValue(Core::Value("missing"))->isNone());
    EXPECT_TRUE(back.isExist(Core::Value("missing")));
}

TEST(PropertiesTest, ReadingKeepsHeldEntriesAndReplacesReadKeys) {
    XQ::Properties image1;
    image1.insert(Core::Value("a"), Core::Value(2));
    XQ::Properties props;
    props.insert(Core::Value("a"), Core::Value(1));
    props.insert(Core::Value("b"), Core::Value(1));
    ASSERT_EQ(readInto(props, image(image1)), 0);
    EXPECT_EQ(props.size(), 2u);
    EXPECT_EQ(props.getValue(Core::Value("a"))->compare(Core::Value(2)), 0);
    EXPECT_EQ(props.getValue(Core::Value("b"))->compare(Core::Value(1)), 0);
}

TEST(PropertiesTest, ReadsTreeMapImages) {
    Core::TreeMap plain;
    plain.insert(Core::Value("k"), Core::Value(5));
    XQ::Properties props;
    ASSERT_EQ(readInto(props, image(plain)), 0);
    EXPECT_EQ(props.getValue(Core::Value("k"))->compare(Core::Value(5)), 0);
}

TEST(PropertiesTest, MalformedImagesAreRefused) {
    const std::string body = "\x11";
    struct Case {
        const char* what;
        std::string bytes;
        bool consumesNothing;
    } cases[] = {
        {"no object tag", std::string("\x11", 1), true},
        {"other type name", std::string("\x10\x00\x00\x00\x08", 5) + std::string("HashMap\0", 8) + body, true},
        // A length past the longest accepted name is refused before reading.
        {"overlong name", std::string("\x10\x00\x00\x01\x00", 5) + std::string(256, 'x') + body, true},
        {"name with a zero inside",
         std::string("\x10\x00\x00\x00\x0b", 5) + std::string("TreeMap\0xy\0", 11) + body, true},
        {"length beyond the buffer", std::string("\x10\xff\xff\xff\xff", 5) + "Properties", true},
        {"key then end", HEADER + std::string("\x0e\x00\x00\x00\x01k\x11", 7), false},
        {"no end", HEADER, false},
    };
    for (const Case& c : cases) {
        XQ::Properties props;
        uint32_t position = 99;
        EXPECT_EQ(readInto(props, c.bytes, &position), -1) << c.what;
        if (c.consumesNothing) EXPECT_EQ(position, 0u) << c.what;
    }
}

TEST(PropertiesTest, AWriteTheEncoderCannotHoldIsAnError) {
    XQ::Properties props;
    props.insert(Core::Value("k"), Core::Value(1));

    Core::Encoder noBuffer;
    EXPECT_TRUE(props.write(noBuffer));

    Core::Encoder fine;
    ASSERT_EQ(fine.initialize(8), 0);
    EXPECT_FALSE(props.write(fine));
    EXPECT_EQ(std::string(fine.getBuffer(), fine.getLength()), image(props));
}

TEST(PropertiesTest, RegisteredUnderItsTypeName) {
    Core::Ref<Core::Object> made = Core::Factory::create("Properties");
    ASSERT_TRUE(made);
    EXPECT_NE(dynamic_cast<XQ::Properties*>(made.get()), nullptr);
}

}  // namespace
