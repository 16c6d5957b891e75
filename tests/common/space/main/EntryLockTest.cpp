#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>

#include "common/ConfigKeys.h"
#include "common/space/main/EntryLock.h"
#include "common/space/main/EntryLock20.h"
#include "core/collection/FieldDef.h"
#include "core/collection/IndexDef.h"
#include "core/collection/TreeMap.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/String.h"
#include "core/services/basic/ResourceId.h"
#include "EntryFixtures.h"
#include "support/Wire.h"

using Core::Decoder;
using Core::Encoder;
using Core::FieldDef;
using Core::Ref;
using Core::ResourceId;
using Core::Tuple;
using Core::TupleDef;
using Core::Value;

namespace {

using TestWire::encode;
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

struct EntryLockTest : ::testing::Test {
    Ref<TupleDef> def = makeDef();
    Ref<Tuple> tuple = makeTuple(def.get(), 7);
    Ref<ResourceId> lockId{new ResourceId(Core::MemberId(1, 0x0A000001, 50000, 2), 0x2a)};
    std::string lockIdBytes = encode(*lockId);
    std::string tupleBytes = encode(*tuple);
};

}  // namespace

TEST_F(EntryLockTest, EncodingEndsWithTheExactFieldItemsAndReadsBack) {
    EntryLock lock(lockId.get(), tuple.get(), -1);
    lock.setLockCount(1);
    lock.setExpireTime(1234);  // a local schedule: never written
    const std::string bytes = encode(lock);
    EXPECT_EQ(fromHex("10 0000000A 456E7472794C6F636B00") + lockIdBytes + tupleBytes +
                  fromHex("05 FFFFFFFFFFFFFFFF 08 00000001 01 00 0E 00000001 00 11"),
              bytes);

    Decoder decoder(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EntryLock back;
    ASSERT_EQ(0, back.deserialize(decoder));
    EXPECT_EQ(0u, decoder.remaining());
    EXPECT_EQ(0, back.getLockId()->compare(lockId.get()));
    EXPECT_TRUE(back.getTuple()->isClone(tuple.get()));
    EXPECT_EQ(-1, back.getTtl());
    EXPECT_EQ(-1, back.getExpireTime());
    EXPECT_EQ(1, back.getLockCount());
    EXPECT_FALSE(back.isExpired());
    EXPECT_EQ(Core::String::getEmptyString(), back.getDebugInfo().getString());
}

TEST_F(EntryLockTest, FieldsRoundTrip) {
    struct Case {
        int64_t ttl;
        int32_t count;
        bool expired;
        const char* debug;
    } cases[] = {{-1, 0, false, ""}, {5000, 3, true, "locked by the loader"}, {0, 1, false, "x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ttl);
        EntryLock lock(lockId.get(), tuple.get(), c.ttl);
        lock.setLockCount(c.count);
        lock.setExpired(c.expired);
        lock.setDebugInfo(c.debug);
        const std::string bytes = encode(lock);
        Decoder decoder(bytes.data(), static_cast<uint32_t>(bytes.size()));
        EntryLock back;
        ASSERT_EQ(0, back.deserialize(decoder));
        EXPECT_EQ(c.ttl, back.getTtl());
        EXPECT_EQ(c.count, back.getLockCount());
        EXPECT_EQ(c.expired, back.isExpired());
        EXPECT_EQ(std::string(c.debug), back.getDebugInfo().str());
    }
}

TEST_F(EntryLockTest, SettingANonZeroCountClearsTheExpiredFlag) {
    EntryLock lock(lockId.get(), tuple.get(), 1000);
    lock.setLockCount(3);
    lock.setExpired(true);
    lock.setLockCount(0);
    EXPECT_TRUE(lock.isExpired());
    lock.setLockCount(2);
    EXPECT_FALSE(lock.isExpired());
}

TEST_F(EntryLockTest, ShorterAndLongerFormsRead) {
    const std::string header = fromHex("10 0000000A 456E7472794C6F636B00");
    // An older writer stopped after the tuple.
    std::string shorter = header + lockIdBytes + tupleBytes + fromHex("11");
    Decoder d1(shorter.data(), static_cast<uint32_t>(shorter.size()));
    EntryLock lock;
    ASSERT_EQ(0, lock.deserialize(d1));
    EXPECT_EQ(0u, d1.remaining());
    EXPECT_EQ(-1, lock.getTtl());
    EXPECT_EQ(0, lock.getLockCount());
    EXPECT_FALSE(lock.isExpired());
    EXPECT_TRUE(lock.getDebugInfo().isEmpty());

    // A newer writer appended items, an object among them.
    EntryLock full(lockId.get(), tuple.get(), 250);
    std::string longer = encode(full);
    longer.pop_back();
    longer += fromHex("04 00000009") + lockIdBytes + fromHex("11");
    longer += fromHex("01 01");  // the enclosing record goes on
    Decoder d2(longer.data(), static_cast<uint32_t>(longer.size()));
    EntryLock back;
    ASSERT_EQ(0, back.deserialize(d2));
    EXPECT_EQ(250, back.getTtl());
    EXPECT_EQ(2u, d2.remaining());
}

TEST_F(EntryLockTest, MalformedFormsFail) {
    const std::string header = fromHex("10 0000000A 456E7472794C6F636B00");
    const std::string full = encode(EntryLock(lockId.get(), tuple.get(), -1));
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"an older lock", encode(*EntryLock20::create(lockId.get(), tuple.get()))},
        {"no tuple", header + lockIdBytes + fromHex("11")},
        {"no lock id", header + fromHex("11")},
        {"none for the lock id", header + fromHex("00") + tupleBytes + fromHex("11")},
        {"ttl as int32", header + lockIdBytes + tupleBytes + fromHex("04 00000001 11")},
        {"count as int32", header + lockIdBytes + tupleBytes +
                               fromHex("05 0000000000000001 04 00000001 11")},
        {"cut short", full.substr(0, full.size() - 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoder decoder(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        EntryLock lock;
        EXPECT_EQ(-1, lock.deserialize(decoder));
    }
    Decoder decoder(full.data(), static_cast<uint32_t>(full.size()));
    EntryLock20 old;
    EXPECT_EQ(-1, old.deserialize(decoder));
}

TEST_F(EntryLockTest, MapFormCarriesIdAndTupleButNotTheTtl) {
    EntryLock lock(lockId.get(), tuple.get(), 5000);
    lock.setLockCount(2);
    lock.setDebugInfo("why");
    Ref<Core::Map> map = lock.toMap();
    ASSERT_EQ(3u, map->size());
    EXPECT_EQ(Core::TYPE_INT64, map->getValue(Value(ConfigKeys::LOCK_TTL))->getType());
    EXPECT_EQ(5000, map->getValue(Value(ConfigKeys::LOCK_TTL))->getInt64());
    EXPECT_EQ(tuple.get(), map->getValue(Value(ConfigKeys::KEY_TUPLE))->getObject());
    EXPECT_EQ(lockId.get(), map->getValue(Value(ConfigKeys::ENTRY_LOCK_ID))->getObject());

    EntryLock back;
    back.fromMap(map.get());
    EXPECT_EQ(lockId.get(), back.getLockId());
    EXPECT_EQ(tuple.get(), back.getTuple());
    EXPECT_EQ(-1, back.getTtl());
    EXPECT_EQ(0, back.getLockCount());
    EXPECT_TRUE(back.getDebugInfo().isEmpty());

    // Values of another class, or missing keys, give none.
    Ref<Core::TreeMap> wrong(new Core::TreeMap());
    wrong->insert(Value(ConfigKeys::ENTRY_LOCK_ID), Value(tuple));
    back.fromMap(wrong.get());
    EXPECT_EQ(nullptr, back.getLockId());
    EXPECT_EQ(nullptr, back.getTuple());
    back.fromMap(nullptr);
}

TEST_F(EntryLockTest, OlderLockHoldsItsOwnFields) {
    const int64_t before = std::time(nullptr);
    Ref<EntryLock20> old = EntryLock20::create(lockId.get(), tuple.get());
    EXPECT_GE(old->getTimestamp(), before);
    EXPECT_LE(old->getTimestamp(), static_cast<int64_t>(std::time(nullptr)));
    EXPECT_EQ(nullptr, old->getLockId());

    const std::string bytes = encode(*old);
    std::string stamp(8, '\0');
    for (int i = 0; i < 8; ++i) stamp[i] = static_cast<char>(old->getTimestamp() >> (56 - 8 * i));
    EXPECT_EQ(fromHex("10 0000000C 456E7472794C6F636B323000 05") + stamp + lockIdBytes +
                  tupleBytes + fromHex("11"),
              bytes);
    Decoder decoder(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EntryLock20 back;
    ASSERT_EQ(0, back.deserialize(decoder));
    EXPECT_EQ(old->getTimestamp(), back.getTimestamp());
    EXPECT_EQ(0, back.getLockId20()->compare(lockId.get()));
    EXPECT_TRUE(back.getTuple20()->isClone(tuple.get()));

    Ref<Core::Map> map = old->toMap();
    ASSERT_EQ(3u, map->size());
    EXPECT_EQ(old->getTimestamp(), map->getValue(Value(ConfigKeys::LOCK_TIMESTAMP))->getInt64());
    EXPECT_FALSE(map->isExist(Value(ConfigKeys::LOCK_TTL)));
    // The inherited reader fills the inherited fields only.
    EntryLock20 filled;
    filled.fromMap(map.get());
    EXPECT_EQ(lockId.get(), filled.getLockId());
    EXPECT_EQ(nullptr, filled.getLockId20());
}

TEST_F(EntryLockTest, DumpIndentsEveryLineButTheDebugText) {
    EntryLock lock(lockId.get(), tuple.get(), 3000);
    lock.setLockCount(2);
    lock.setExpired(true);
    lock.setDebugInfo("by app");
    std::ostringstream out;
    lock.streamOut(out, Core::FORMAT_COMPACT, 2);
    const std::string id = lockId->toString().str();
    EXPECT_EQ("\t\t<EntryLock>\n"
              "\t\t\t<lock_id> " + id + " </lock_id>\n"
              "\t\t\t<lock_count> 2 </lock_count>\n"
              "\t\t\t<ttl> 3000 </ttl>\n"
              "\t\t\t<expire_time> -1 </expire_time>\n"
              "\t\t\t<is_expired> 1 </is_expired>\n"
              "\t\t\t<debug_info>\n"
              "by app\n"
              "\t\t\t</debug_info>\n"
              "\t\t</EntryLock>",
              out.str());
}
