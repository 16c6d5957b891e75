// The block rules every message class shares, run over the table of all
// registered classes: round trips, blocks cut after each item, items a reader
// does not know, and the golden bytes of the base blocks.

#include <gtest/gtest.h>

#include <string>

#include "common/space/main/message/MessageFixtures.h"

namespace {

using namespace TestMessages;
using Core::Ref;

class MessageCodecTest : public ::testing::Test {
protected:
    Fixture space;

    // The decoding constructor's object with the one item every writer
    // needs, the request id: what a cut block must read back as after the
    // cut.
    std::string defaultsOf(const Case& c) const {
        Ref<Core::Object> o = Core::Factory::create(c.name);
        if (auto* r = dynamic_cast<SpaceReq*>(o.get())) r->setRequestId(space.id(1).get());
        if (auto* r = dynamic_cast<SpaceRsp*>(o.get())) r->setRequestId(space.id(1).get());
        return encode(*o);
    }
};

TEST_F(MessageCodecTest, EveryClassRoundTripsThroughTheRegistryWithAndWithoutItsOptionalObjects) {
    for (const Case& c : allCases()) {
        for (bool full : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (full ? " filled" : " sparse"));
            Ref<Core::Object> message = c.make(space, full);
            ASSERT_STREQ(c.name, message->getCommonType().getName());
            const std::string bytes = encode(*message);
            ASSERT_EQ(c.name, split(bytes).header.substr(5, std::string(c.name).size()));

            // The class comes from the block's name, as a receiver reads it.
            Core::Decoder decoder(bytes.data(), static_cast<uint32_t>(bytes.size()));
            Core::Value value;
            ASSERT_EQ(0, value.deserialize(decoder, true));
            ASSERT_EQ(0u, decoder.remaining());
            Core::Object* read = value.getObject();
            ASSERT_NE(nullptr, read);
            EXPECT_STREQ(c.name, read->getCommonType().getName());
            EXPECT_EQ(bytes, encode(*read));

            // A copy writes the same bytes; a request's key tuple gets the
            // definition, which does not travel.
            Ref<Core::Object> copy = message->clone();
            ASSERT_TRUE(copy);
            EXPECT_EQ(bytes, encode(*copy));
            auto* request = dynamic_cast<SpaceReq*>(copy.get());
            if (request && request->getKeyTuple()) {
                EXPECT_EQ(space.def.get(), request->getKeyTuple()->getTupleDef());
            }
        }
    }
}

TEST_F(MessageCodecTest, ABlockCutAfterAnyItemReadsWithDefaultsOrIsRefusedWhereAnItemIsDue) {
    for (const Case& c : allCases()) {
        const Block whole = split(encode(*c.make(space, true)));
        const Block defaults = split(defaultsOf(c));
        for (size_t kept = 0; kept <= whole.items.size(); ++kept) {
            SCOPED_TRACE(std::string(c.name) + " cut after " + std::to_string(kept) + " items");
            Ref<Core::Object> read = decodeAs(c.name, whole.join(kept));
            ASSERT_EQ(kept >= c.minItems, static_cast<bool>(read));
            // A member invocation carries its context and invocable twice,
            // and the second copy wins even when cut off (see the rules test).
            if (!read || std::string(c.name) == "InvokeMemberReq") continue;
            // What was sent is kept, and every later item reads as the
            // decoding constructor left it.
            std::vector<std::string> expected(whole.items.begin(), whole.items.begin() + kept);
            for (size_t i = kept; i < defaults.items.size(); ++i) expected.push_back(defaults.items[i]);
            EXPECT_EQ(expected, split(encode(*read)).items);
        }
    }
}

TEST_F(MessageCodecTest, ANestedBaseBlockCutAfterAnyItemKeepsItsDefaultsToo) {
    for (const Case& c : allCases()) {
        if (c.family == FAILURE || c.family == UPDATE || std::string(c.name) == "SpaceAck") continue;  // no nested block
        const Block whole = split(encode(*c.make(space, true)));
        const Block base = split(whole.items[0]);
        const Block baseDefaults = split(split(defaultsOf(c)).items[0]);
        // A sync get nests a whole get, and the invocations a whole
        // invocation, whose first items are their own base block and an
        // object item that must be there.
        const std::string name = c.name;
        const size_t minItems =
            name == "SyncGetReq" || name == "InvokeKeyReq" || name == "InvokeMemberReq" ? 2 : 5;
        for (size_t kept = 0; kept <= base.items.size(); ++kept) {
            SCOPED_TRACE(std::string(c.name) + " base cut after " + std::to_string(kept) + " items");
            Block cut = whole;
            cut.items[0] = base.join(kept);
            Ref<Core::Object> read = decodeAs(c.name, cut.whole());
            ASSERT_EQ(kept >= minItems, static_cast<bool>(read));
            if (!read || name == "InvokeMemberReq") continue;
            const Block again = split(encode(*read));
            const Block againBase = split(again.items[0]);
            for (size_t i = 0; i < againBase.items.size(); ++i)
                EXPECT_EQ(i < kept ? base.items[i] : baseDefaults.items[i], againBase.items[i]) << "item " << i;
            for (size_t i = 1; i < again.items.size(); ++i) EXPECT_EQ(whole.items[i], again.items[i]);
        }
    }
}

TEST_F(MessageCodecTest, ItemsAReaderDoesNotKnowAreSkippedNestedBlocksIncluded) {
    for (const Case& c : allCases()) {
        SCOPED_TRACE(c.name);
        const std::string bytes = encode(*c.make(space, true));
        const Block whole = split(bytes);
        const std::string extra = unknownItems();
        // After the block's own items.
        Ref<Core::Object> read = decodeAs(c.name, whole.join(whole.items.size(), extra));
        ASSERT_TRUE(read);
        EXPECT_EQ(bytes, encode(*read));
        // After the nested base block's items.
        if (c.family == FAILURE || c.family == UPDATE || std::string(c.name) == "SpaceAck") continue;
        Block longer = whole;
        const Block base = split(whole.items[0]);
        longer.items[0] = base.join(base.items.size(), extra);
        read = decodeAs(c.name, longer.whole());
        ASSERT_TRUE(read);
        EXPECT_EQ(bytes, encode(*read));
    }
}

TEST_F(MessageCodecTest, APlainAcknowledgementHasTheDocumentedBytes) {
    Ref<Core::ResourceId> id = space.id(5);
    SpaceAck ack(id.get(), 0x0102030405060708ull, 3, 4);
    ack.setRouted(true);
    const std::string expected = TestWire::bytes("10 00000009") + std::string("SpaceAck", 9) +
                                 TestWire::bytes("09 0102030405060708") + encode(*id) +
                                 TestWire::bytes("00 00 00  08 00000003  08 00000004  01 00  01 01  11");
    EXPECT_EQ(expected, encode(ack));
}

TEST_F(MessageCodecTest, TheRequestBaseBlockKeepsItsItemOrder) {
    Ref<CommitReq> request(new CommitReq(space.id(1).get(), space.key.get(), 0x1122334455667788ull,
                                         space.id(4).get()));
    space.fillBase(*request);
    request->setLockWait(false);  // one flag off, to see its place
    const std::string expected =
        TestWire::bytes("10 00000009") + std::string("SpaceReq", 9) + encode(*space.id(1)) +
        encode(*space.key) + encode(*space.id(90)) + encode(*space.route()) + encode(*space.id(91)) +
        TestWire::bytes("08 00000001  09 1122334455667788  08 0000000c") +
        TestWire::bytes("01 01  01 01  01 00  01 01  01 01  01 01  01 01  01 01  11");
    const Block block = split(encode(*request));
    EXPECT_EQ(expected, block.items[0]);
    EXPECT_EQ(encode(*space.id(4)), block.items[1]);
    ASSERT_EQ(2u, block.items.size());
}

TEST_F(MessageCodecTest, TheBaseNamesAreNotMessagesOfTheirOwn) {
    for (const char* name : {"SpaceReq", "SpaceRsp"}) {
        EXPECT_FALSE(Core::Factory::create(name)) << name;
        const std::string bytes = TestWire::bytes("10 00000009") + std::string(name, 9) + TestWire::bytes("11");
        Core::Decoder decoder(bytes.data(), static_cast<uint32_t>(bytes.size()));
        Core::Value value;
        EXPECT_EQ(-1, value.deserialize(decoder, true)) << name;
    }
}

TEST_F(MessageCodecTest, AMessageWithoutRequestIdIsNotWritten) {
    Ref<Core::Exception> error(new Core::Exception(SpaceErrors::NO_RSP, "F.cpp", 1, "wait"));
    SpaceNack local(error.get());
    PutReq empty;
    for (const Core::Object* message : {static_cast<const Core::Object*>(&local),
                                        static_cast<const Core::Object*>(&empty)}) {
        Core::Encoder encoder;
        ASSERT_EQ(0, encoder.initialize(64));
        message->serialize(encoder);
        EXPECT_TRUE(encoder.hasFailed());
        EXPECT_EQ(0u, encoder.getLength());
    }
}

}  // namespace
