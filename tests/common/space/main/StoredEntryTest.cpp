#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/space/main/PersistedEntry.h"
#include "common/space/main/StoredEntry.h"
#include "core/collection/FieldDef.h"
#include "core/collection/IndexDef.h"
#include "core/collection/TreeMap.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/services/basic/ResourceId.h"
#include "core/services/file/FileData.h"
#include "EntryFixtures.h"
#include "support/Wire.h"

using Core::Decoder;
using Core::Encoder;
using Core::FieldDef;
using Core::Ref;
using Core::ResourceId;
using Core::Tuple;
using Core::TupleDef;

namespace {

using TestWire::encode;
using TestEntries::decodeWhole;
using TestEntries::makeDef;
using TestEntries::makeTuple;

std::string fromHex(const std::string& text) {
    std::string out;
    std::string digits;
    for (char c : text)
        if (c != ' ') digits.push_back(c);
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

struct StoredEntryTest : ::testing::Test {
    Ref<TupleDef> def = makeDef();
    Ref<Tuple> tuple = makeTuple(def.get(), 7);
    Ref<ResourceId> id{new ResourceId(Core::MemberId(1700000000, 0x0A000001, 9000, 5), 0x51)};
};

}  // namespace

TEST_F(StoredEntryTest, PersistedEntryWithoutAnIdHasNothingBetweenTtlAndTime) {
    PersistedEntry persisted;
    persisted.setValueTuple(tuple.get());
    persisted.setTtl(-1);
    persisted.setEntryTime(0x0102030405060708);
    const std::string bytes = encode(persisted);
    EXPECT_EQ(fromHex("10 0000000F 50657273697374656445 6E74727900") + encode(*tuple) +
                  fromHex("05 FFFFFFFFFFFFFFFF 05 0102030405060708 11"),
              bytes);

    PersistedEntry back;
    ASSERT_EQ(0, decodeWhole(back, bytes));
    EXPECT_EQ(nullptr, back.getEntryId());
    EXPECT_EQ(-1, back.getTtl());
    EXPECT_EQ(0x0102030405060708, back.getEntryTime());
    EXPECT_TRUE(back.getValueTuple()->isClone(tuple.get()));
}

TEST_F(StoredEntryTest, PersistedEntryWithAnIdRoundTrips) {
    PersistedEntry persisted;
    persisted.setValueTuple(tuple.get());
    persisted.setTtl(30000);
    persisted.setEntryId(id.get());
    persisted.setEntryTime(99);
    const std::string bytes = encode(persisted);
    const std::string tail = encode(*id) + fromHex("05 0000000000000063 11");
    EXPECT_EQ(0, bytes.compare(bytes.size() - tail.size(), tail.size(), tail));

    // A registry-made record, as the data-store readers make them.
    Ref<PersistedEntry> back = Core::ref_cast<PersistedEntry>(Core::Factory::create("PersistedEntry"));
    ASSERT_TRUE(back);
    EXPECT_EQ(-1, back->getTtl());
    ASSERT_EQ(0, decodeWhole(*back, bytes));
    EXPECT_EQ(30000, back->getTtl());
    EXPECT_EQ(0, back->getEntryId()->compare(id.get()));
    EXPECT_EQ(99, back->getEntryTime());
}

TEST_F(StoredEntryTest, PersistedEntryRefusesMalformedRecords) {
    const std::string header = fromHex("10 0000000F 50657273697374656445 6E74727900");
    const std::string tupleBytes = encode(*tuple);
    const std::string ttl = fromHex("05 0000000000000001");
    const std::string time = fromHex("05 0000000000000002");
    struct Case {
        const char* what;
        std::string bytes;
        int32_t rc;
    } cases[] = {
        {"none where the id may stand", header + tupleBytes + ttl + fromHex("00") + time + "\x11", -1},
        {"another object after the ttl", header + tupleBytes + ttl + encode(Core::FileData(1, 2)) + time + "\x11", -1},
        {"another name", fromHex("10 0000000F 50657273697374656446 6E74727900") + tupleBytes + ttl + time + "\x11", -1},
        {"no tuple", header + ttl + time + "\x11", -1},
        {"time as int32", header + tupleBytes + ttl + fromHex("04 00000002 11"), -1},
        {"an older writer stopped after the ttl", header + tupleBytes + ttl + "\x11", 0},
        {"a newer writer appended an item", header + tupleBytes + ttl + time + fromHex("01 01 11"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PersistedEntry back;
        EXPECT_EQ(c.rc, decodeWhole(back, c.bytes));
        if (c.rc == 0) {
            EXPECT_EQ(1, back.getTtl());
        }
    }
}

TEST_F(StoredEntryTest, StoredEntryTakesDigestAndHashFromItsTuple) {
    StoredEntry empty;
    EXPECT_EQ(0u, empty.getInstanceNum());
    EXPECT_EQ(-1, empty.getTtl());
    EXPECT_EQ(-1, empty.getExpireTime());
    EXPECT_EQ(0u, empty.hash(5));

    StoredEntry stored(id.get(), tuple.get(), 1, 4, 60000);
    EXPECT_NE(0u, tuple->hash(0));
    EXPECT_EQ(tuple->getDigest(), stored.getDigest());
    EXPECT_EQ(tuple->hash(0), stored.getHash());
    EXPECT_EQ(60000, stored.getTtl());
    EXPECT_EQ(-1, stored.getExpireTime());
    EXPECT_EQ(1u, stored.getInstanceNum());
    EXPECT_EQ(4u, stored.getViewNum());
    EXPECT_EQ(nullptr, stored.getRequestId());

    stored.setHash(123);
    EXPECT_EQ(123u, stored.hash(0));
    EXPECT_EQ(123u, stored.hash(987));
    stored.setHash(0);
    EXPECT_EQ(tuple->hash(987), stored.hash(987));

    // Never encoded: it leaves the process only as an Entry.
    EXPECT_EQ("", encode(stored));
    EXPECT_EQ(-1, decodeWhole(stored, encode(*id)));
}

TEST_F(StoredEntryTest, CopyDropsOnlyTheRequestId) {
    StoredEntry stored(id.get(), tuple.get(), 2, 9, 1000);
    stored.setRequestId(id.get());
    stored.setFileData(Ref<Core::FileData>(new Core::FileData(40, 2)).get());
    stored.setExpireTime(1700000001);
    stored.setWriteState(3);
    stored.setLockState(2);
    stored.setPersistState(1);
    stored.setNull(true);
    stored.setSyncNull(true);
    stored.setEvicted(true);
    stored.setLoaded(true);
    stored.setMarkedForEvict(true);
    stored.setTtlExpireCount(4);
    stored.setLockExpireCount(5);

    Ref<StoredEntry> copy = stored.copy();
    EXPECT_EQ(nullptr, copy->getRequestId());
    EXPECT_EQ(stored.getEntryId(), copy->getEntryId());
    EXPECT_EQ(stored.getValueTuple(), copy->getValueTuple());
    EXPECT_EQ(stored.getFileData(), copy->getFileData());
    EXPECT_EQ(stored.getTtl(), copy->getTtl());
    EXPECT_EQ(stored.getExpireTime(), copy->getExpireTime());
    EXPECT_EQ(stored.getDigest(), copy->getDigest());
    EXPECT_EQ(stored.getHash(), copy->getHash());
    EXPECT_EQ(2u, copy->getInstanceNum());
    EXPECT_EQ(9u, copy->getViewNum());
    EXPECT_EQ(3, copy->getWriteState());
    EXPECT_EQ(2, copy->getLockState());
    EXPECT_EQ(1, copy->getPersistState());
    EXPECT_TRUE(copy->isNull() && copy->isSyncNull() && copy->isEvicted() && copy->isLoaded() &&
                copy->isMarkedForEvict());
    EXPECT_EQ(4, copy->getTtlExpireCount());
    EXPECT_EQ(5, copy->getLockExpireCount());
}

TEST_F(StoredEntryTest, DumpHasNoBlankBeforeTheDigestAndHashClosingTags) {
    StoredEntry stored(id.get(), tuple.get(), 1, 4, 60000);
    stored.setDigest(10);
    stored.setHash(20);
    stored.setWriteState(2);
    stored.setLockState(9);
    stored.setPersistState(2);
    stored.setEvicted(true);
    stored.setLockExpireCount(3);
    std::ostringstream out;
    stored.streamOut(out, Core::FORMAT_COMPACT, 1);
    EXPECT_EQ("\t<StoredEntry>\n"
              "\t\t<entry_id>\n"
              "\t\t\t<ResourceId> " + id->toString().str() + " </ResourceId>\n"
              "\t\t</entry_id>\n"
              "\t\t<value_tuple>\n"
              "\n"
              "\t\t</value_tuple>\n"
              "\t\t<instance_num> 1 </instance_num>\n"
              "\t\t<view_num> 4 </view_num>\n"
              "\t\t<write_state> taking </write_state>\n"
              "\t\t<lock_state> bad_lock_state </lock_state>\n"
              "\t\t<persist_state> persisted </persist_state>\n"
              "\t\t<ttl> 60000 </ttl>\n"
              "\t\t<expire_time> -1 </expire_time>\n"
              "\t\t<digest> 10</digest>\n"
              "\t\t<hash> 20</hash>\n"
              "\t\t<is_null> false </is_null>\n"
              "\t\t<is_sync_null> false </is_sync_null>\n"
              "\t\t<is_evicted> true </is_evicted>\n"
              "\t\t<is_markedForEvict> false </is_markedForEvict>\n"
              "\t\t<ttlExpireCount> 0 </ttlExpireCount>\n"
              "\t\t<lockExpireCount> 3 </lockExpireCount>\n"
              "\t</StoredEntry>",
              out.str());
}
