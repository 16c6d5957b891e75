// Applied-write updates and space events: their flat and shared blocks,
// copies and dumps.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/space/main/message/CommitEvent.h"
#include "common/space/main/message/EvictEvent.h"
#include "common/space/main/message/ExpireEvent.h"
#include "common/space/main/message/LockEvent.h"
#include "common/space/main/message/MessageFixtures.h"
#include "common/space/main/message/PutEvent.h"
#include "common/space/main/message/RollbackEvent.h"
#include "common/space/main/message/SeedEvent.h"
#include "common/space/main/message/TakeEvent.h"
#include "common/space/main/message/UnlockEvent.h"
#include "common/space/main/message/UnseedEvent.h"

namespace {

using namespace TestMessages;
using Core::Ref;

std::string dump(const Core::Object& o) {
    std::ostringstream out;
    o.streamOut(out, Core::FORMAT_EXPANDED, 0);
    return out.str();
}

class EventAndUpdateTest : public ::testing::Test {
protected:
    Fixture space;
};

TEST_F(EventAndUpdateTest, UpdatesWriteTheirNameRightAfterTheirHeader) {
    PutUpdate put;
    put.setNewEntry(space.entry(8).get());
    Block b = split(encode(put));
    EXPECT_EQ(TestWire::bytes("10 0000000a") + std::string("PutUpdate", 10), b.header);
    EXPECT_EQ(TestWire::bytes("0e 00000001 00"), b.items[0]);
    EXPECT_EQ(TestWire::bytes("00"), b.items[2]);
    EXPECT_NE(std::string::npos, dump(put).find("\t<old_entry> null </old_entry>\n</PutUpdate>"));
    // Another name in the header is not a put.
    std::string asTake = encode(put);
    asTake.replace(5, 10, std::string("TakeUpdat", 10));
    EXPECT_FALSE(decodeAs("PutUpdate", asTake));

    put.setSpaceName("s");
    put.setState(SpaceUpdate::PERSISTED);
    Ref<PutUpdate> copy = put.copy();
    EXPECT_TRUE(copy->getSpaceName().isEmpty());
    EXPECT_EQ(SpaceUpdate::PERSIST, copy->getState());
    EXPECT_EQ(put.getNewEntry(), copy->getNewEntry());
    EXPECT_STREQ("unknown persist state", SpaceUpdate::getPersistStateAsStr(3));
    EXPECT_STREQ("persisting", SpaceUpdate::getPersistStateAsStr(SpaceUpdate::PERSISTING));
    EXPECT_EQ(space.id(8)->toString(), put.getEntryId()->toString());

    // A take's flags may be cut off, never replaced by another kind.
    TakeUpdate take;
    take.setOldEntry(space.entry(8).get());
    take.setDoClear(true);
    Block t = split(encode(take));
    Ref<TakeUpdate> cut = decodeTo<TakeUpdate>("TakeUpdate", t.join(2));
    ASSERT_TRUE(cut);
    EXPECT_FALSE(cut->isDoEvict() || cut->isDoExpire() || cut->isDoClear());
    t.items[2] = TestWire::bytes("04 00000001");
    EXPECT_FALSE(decodeAs("TakeUpdate", t.whole()));

    RollbackUpdate rollback;
    rollback.setTupleDef(space.def.get());
    EXPECT_EQ(nullptr, rollback.getTuple());
}

TEST_F(EventAndUpdateTest, EventsWithoutMembersOfTheirOwnShareTheBaseBlock) {
    ExpireEvent expire(nullptr, space.entry(8).get(), true);
    const std::string bytes = encode(expire);
    EXPECT_EQ(TestWire::bytes("10 0000000b") + std::string("SpaceEvent", 11), split(bytes).header);
    // Only an object made beforehand reads it: a copy keeps its class.
    Ref<Core::Object> copy = expire.clone();
    ASSERT_TRUE(copy);
    EXPECT_STREQ("ExpireEvent", copy->getCommonType().getName());
    auto* read = dynamic_cast<ExpireEvent*>(copy.get());
    ASSERT_NE(nullptr, read);
    EXPECT_FALSE(read->isSeeded());
    EXPECT_EQ(bytes, encode(*read));
    Core::Decoder decoder(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Core::Value value;
    EXPECT_EQ(-1, value.deserialize(decoder, true));

    const struct {
        Ref<SpaceEvent> event;
        const char* name;
    } kinds[] = {
        {Ref<SpaceEvent>(new EvictEvent(nullptr, space.entry(8).get(), true)), "EvictEvent"},
        {Ref<SpaceEvent>(new SeedEvent(nullptr, space.entry(8).get())), "SeedEvent"},
        {Ref<SpaceEvent>(new UnseedEvent(nullptr, space.entry(8).get())), "UnseedEvent"},
        {Ref<SpaceEvent>(new LockEvent(nullptr, space.entry(8).get())), "LockEvent"},
        {Ref<SpaceEvent>(new CommitEvent(nullptr, space.id(8).get())), "CommitEvent"},
        {Ref<SpaceEvent>(new RollbackEvent(nullptr, space.id(8).get())), "RollbackEvent"},
    };
    for (const auto& k : kinds) {
        Ref<Core::Object> c = k.event->clone();
        ASSERT_TRUE(c) << k.name;
        EXPECT_STREQ(k.name, c->getCommonType().getName());
        EXPECT_EQ(encode(*k.event), encode(*c));
    }
    // The kinds that show their entry alone.
    std::ostringstream entry;
    space.entry(8)->streamOut(entry, Core::FORMAT_EXPANDED, 1);
    EXPECT_EQ("<SeedEvent>\n" + entry.str() + "\n</SeedEvent>\n", dump(*kinds[1].event));
}

TEST_F(EventAndUpdateTest, PutTakeAndUnlockEventsNestTheBaseBlock) {
    PutEvent put(nullptr, space.entry(8).get(), nullptr, true);
    Block b = split(encode(put));
    EXPECT_EQ(TestWire::bytes("10 00000009") + std::string("PutEvent", 9), b.header);
    EXPECT_EQ(TestWire::bytes("00"), b.items[1]);
    Ref<PutEvent> read = decodeTo<PutEvent>("PutEvent", b.whole());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isSeeded());
    EXPECT_EQ(std::string::npos, dump(put).find("old_entry"));
    EXPECT_NE(std::string::npos, dump(put).find("\t<isSeeded> true </isSeeded>\n</PutEvent>\n"));
    // The inner block must be the base's.
    b.items[0].replace(5, 11, std::string("PutEvent\0\0\0", 11));
    EXPECT_FALSE(decodeAs("PutEvent", b.whole()));

    TakeEvent take(nullptr, space.entry(8).get(), true);
    Ref<TakeEvent> cut = decodeTo<TakeEvent>("TakeEvent", split(encode(take)).join(1));
    ASSERT_TRUE(cut);
    EXPECT_FALSE(cut->isSeeded());

    UnlockEvent unlock(nullptr, space.id(8).get());
    Block u = split(encode(unlock));
    EXPECT_EQ(TestWire::bytes("10 0000000b") + std::string("SpaceEvent", 11) + TestWire::bytes("00 11"), u.items[0]);
    Ref<UnlockEvent> readUnlock = decodeTo<UnlockEvent>("UnlockEvent", u.whole());
    ASSERT_TRUE(readUnlock);
    EXPECT_EQ(space.id(8)->toString(), readUnlock->getEntryId()->toString());
}

}  // namespace
