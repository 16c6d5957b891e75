#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/space/query/main/tree/OrderByNode.h"
#include "common/space/query/main/tree/SelectNode.h"
#include "core/collection/StringList.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/Value.h"

using Core::Ref;

namespace {

std::string encodeHolder(const Core::Object& object) {
    Core::Encoder encoder;
    EXPECT_EQ(0, encoder.initialize(64));
    object.serialize(encoder);
    EXPECT_FALSE(encoder.hasFailed());
    return std::string(encoder.getBuffer(), encoder.getLength());
}

int32_t decodeHolder(Core::Object& object, const std::string& data) {
    Core::Decoder decoder(data.data(), static_cast<uint32_t>(data.size()));
    return object.deserialize(decoder);
}

Ref<Core::StringList> names(std::initializer_list<const char*> items) {
    Ref<Core::StringList> list(new Core::StringList());
    for (const char* s : items) list->push_back(s);
    return list;
}

std::string dumpHolder(const Core::Object& object, int indent) {
    std::ostringstream out;
    object.streamOut(out, Core::FORMAT_COMPACT, indent);
    return out.str();
}

// "OrderByNode" header, the list a,b; the flag and end marker follow.
const char kOrderByBytes[] =
    "\x10\x00\x00\x00\x0cOrderByNode\x00"
    "\x10\x00\x00\x00\x0bStringList\x00"
    "\x0e\x00\x00\x00\x02"
    "a\x00"
    "\x0e\x00\x00\x00\x02"
    "b\x00"
    "\x11";
const std::string kOrderByPrefix(kOrderByBytes, sizeof(kOrderByBytes) - 1);

}  // namespace

TEST(SelectOrderBy, OrderByEncodingRoundTripsAndIsExact) {
    OrderByNode node(names({"a", "b"}).get(), true);
    const std::string wire = encodeHolder(node);
    EXPECT_EQ(kOrderByPrefix + std::string("\x01\x01\x11", 3), wire);

    // Read through the type registry.
    Core::Decoder decoder(wire.data(), static_cast<uint32_t>(wire.size()));
    Core::Value read;
    ASSERT_EQ(0, read.deserialize(decoder, true));
    OrderByNode* back = dynamic_cast<OrderByNode*>(read.getObject());
    ASSERT_NE(nullptr, back);
    EXPECT_TRUE(back->isAscending());
    EXPECT_TRUE(back->getOrderFields()->isClone(node.getOrderFields()));
}

TEST(SelectOrderBy, OrderByWithoutFlagKeepsTheReadersDirection) {
    const std::string noFlag = kOrderByPrefix + "\x11";
    OrderByNode fresh;
    ASSERT_EQ(0, decodeHolder(fresh, noFlag));
    EXPECT_FALSE(fresh.isAscending());
    EXPECT_EQ(2u, fresh.getOrderFields()->size());

    OrderByNode ascending(nullptr, true);
    ASSERT_EQ(0, decodeHolder(ascending, noFlag));
    EXPECT_TRUE(ascending.isAscending());

    // Anything but a bool or the end marker there fails.
    OrderByNode bad;
    EXPECT_EQ(-1, decodeHolder(bad, kOrderByPrefix + std::string("\x04\x00\x00\x00\x01\x11", 6)));
}

TEST(SelectOrderBy, ForeignHeadersFail) {
    SelectNode select(names({"x"}).get());
    OrderByNode order;
    EXPECT_EQ(-1, decodeHolder(order, encodeHolder(select)));
    SelectNode selectBack;
    EXPECT_EQ(-1, decodeHolder(selectBack, encodeHolder(OrderByNode(names({"x"}).get(), true))));
}

TEST(SelectOrderBy, SelectRoundTrips) {
    SelectNode select(names({"x", "y"}).get());
    SelectNode back;
    ASSERT_EQ(0, decodeHolder(back, encodeHolder(select)));
    EXPECT_TRUE(back.getSelectFields()->isClone(select.getSelectFields()));

    SelectNode empty;
    SelectNode emptyBack;
    ASSERT_EQ(0, decodeHolder(emptyBack, encodeHolder(empty)));
    EXPECT_EQ(0u, emptyBack.getSelectFields()->size());
}

TEST(SelectOrderBy, Dumps) {
    EXPECT_EQ(
        "<OrderByNode>\n"
        "\t<is_ascending> false </is_ascending>\n"
        "\t<StringList> a,b </StringList>\n"
        "</OrderByNode>",
        dumpHolder(OrderByNode(names({"a", "b"}).get(), false), 0));
    EXPECT_EQ("\t<SelectNode>\n\t\t<StringList> x </StringList>\n\t</SelectNode>",
              dumpHolder(SelectNode(names({"x"}).get()), 1));
}
