#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "common/ConfigKeys.h"
#include "common/space/main/Entry.h"
#include "common/space/main/Entry20.h"
#include "common/space/main/EntryLock.h"
#include "common/space/main/EntryLock20.h"
#include "common/space/main/SpaceDefaults.h"
#include "common/space/main/WellKnownIds.h"
#include "common/space/main/message/SpaceUpdate.h"
#include "common/space/persister/file/convert/common/Tuple20.h"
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
using Core::Value;

namespace {

using TestWire::encode;
using TestEntries::decodeWhole;
using TestEntries::fieldsOf;
using TestEntries::makeDef;
using TestEntries::makeId;
using TestEntries::makeTuple;
using TestEntries::sameId;

// An update class of its own, registered so that entries can carry it; it
// remembers the definition it was handed.
class RecordingUpdate : public SpaceUpdate {
public:
    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Encoder& encoder) const override {
        encoder.writeObjectHeader(TYPE.getName());
        encoder.writeInt32(m_code);
        encoder.writeEnd();
    }
    int32_t deserialize(Decoder& decoder) override {
        const char* name = nullptr;
        if (decoder.readObjectHeader(name) != 0 || !name || TYPE != Core::Type(name)) return -1;
        if (decoder.readInt32(m_code) != 0) return -1;
        return decoder.decodeSequenceEnd();
    }
    void setTupleDef(TupleDef* def) override { m_def = def; }

    int32_t m_code = 0;
    TupleDef* m_def = nullptr;

    static const Core::Type TYPE;
    static const Core::TClass<RecordingUpdate> CLASS;
};

const Core::Type RecordingUpdate::TYPE("EntryTestRecordingUpdate");
const Core::TClass<RecordingUpdate> RecordingUpdate::CLASS(RecordingUpdate::TYPE);

struct EntryTest : ::testing::Test {
    Ref<TupleDef> def = makeDef();
    Ref<Tuple> tuple = makeTuple(def.get(), 7, "seven");
    Ref<Tuple> before = makeTuple(def.get(), 7, "six");

    // Every field away from its initial value.
    Ref<Entry> fullEntry() {
        Ref<Entry> rollback(new Entry());
        rollback->setEntryId(makeId(1).get());
        rollback->setValueTuple(before.get());
        rollback->setTtl(1000);
        rollback->setDigest(11);

        Ref<EntryLock> lock(new EntryLock(makeId(2).get(), tuple.get(), 2000));
        lock->setLockCount(1);

        Ref<RecordingUpdate> update(new RecordingUpdate());
        update->m_code = 5;

        Ref<Entry> entry(new Entry());
        entry->setTtl(60000);
        entry->setLogNum(9);
        entry->setLogNumSet(true);
        entry->setDigest(tuple->getDigest());
        entry->setHash(tuple->hash(0));
        entry->setEntryId(makeId(1).get());
        entry->setRequestId(makeId(3).get());
        entry->setValueTuple(tuple.get());
        entry->setEntryLock(lock.get());
        entry->setTransactionId(makeId(4).get());
        entry->setRollbackEntry(rollback.get());
        entry->setFileData(Ref<Core::FileData>(new Core::FileData(12, 3)).get());
        entry->setPendingUpdate(update.get());
        entry->setSyncNull(true);
        entry->setLoaded(true);
        entry->setInstanceNum(1);
        entry->setWriteState(Entry::TRANSACTING);
        entry->setLockState(Entry::LOCKED);
        entry->setPersistState(Entry::PERSISTING);
        return entry;
    }
};

}  // namespace

TEST(EntryStateTest, TransitionIsAnyWriteOrALockChangeUnderWay) {
    struct Case {
        int32_t write;
        int32_t lock;
        int32_t persist;
        bool transition;
    } cases[] = {
        {Entry::NO_WRITE, Entry::LOCKED, Entry::PERSISTING, false},
        {Entry::NO_WRITE, Entry::UNLOCKED, Entry::PERSIST, false},
        {Entry::NO_WRITE, Entry::UNLOCKING, Entry::PERSISTED, true},
        {Entry::NO_WRITE, Entry::LOCKING, Entry::PERSIST, true},
        {Entry::PUTTING, Entry::UNLOCKED, Entry::PERSIST, true},
        {Entry::SYNCING, Entry::LOCKED, Entry::PERSISTED, true},
        {7, Entry::UNLOCKED, Entry::PERSIST, true},
        {Entry::CLEANING, Entry::UNLOCKED, Entry::PERSIST, true},
        {9, Entry::UNLOCKED, Entry::PERSIST, false},
        {-1, 4, Entry::PERSIST, false},
        {9, Entry::LOCKING, Entry::PERSIST, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.write << "/" << c.lock << "/" << c.persist);
        EXPECT_EQ(c.transition,
                  Entry::isTransitionState(static_cast<Entry::WriteState>(c.write),
                                           static_cast<Entry::LockState>(c.lock),
                                           static_cast<Entry::PersistState>(c.persist)));
    }
}

TEST(EntryStateTest, StatesWithoutATextPrintAsBad) {
    const char* writes[] = {"no_write", "putting", "taking", "replacing", "transacting",
                            "expiring", "syncing", "bad_state", "bad_state", "bad_state"};
    for (int32_t code = 0; code < 10; ++code)
        EXPECT_STREQ(writes[code], Entry::getWriteStateAsString(static_cast<Entry::WriteState>(code)));
    EXPECT_STREQ("bad_state", Entry::getWriteStateAsString(static_cast<Entry::WriteState>(-1)));
    const char* locks[] = {"unlocked", "unlocking", "locking", "locked", "bad_lock_state"};
    for (int32_t code = 0; code < 5; ++code)
        EXPECT_STREQ(locks[code], Entry::getLockStateAsString(static_cast<Entry::LockState>(code)));
    const char* persists[] = {"persist", "persisting", "persisted", "bad_persist_state"};
    for (int32_t code = 0; code < 4; ++code)
        EXPECT_STREQ(persists[code],
                     Entry::getPersistStateAsString(static_cast<Entry::PersistState>(code)));
}

TEST_F(EntryTest, NewAndDummyEntriesStartFromTheInitialValues) {
    Entry entry;
    EXPECT_EQ(-1, entry.getTtl());
    EXPECT_EQ(NO_INSTANCE_NUM, entry.getInstanceNum());
    EXPECT_EQ(nullptr, entry.getEntryId());
    EXPECT_EQ(nullptr, entry.getRequestId());
    Ref<Entry> dummy = Entry::createDummyEntry();
    EXPECT_EQ(ANY_ENTRY_ID, dummy->getEntryId());
    EXPECT_EQ(nullptr, dummy->getValueTuple());
    EXPECT_EQ(-1, dummy->getTtl());
}

TEST_F(EntryTest, SerialisedFormRoundTripsAllButTheFileLocation) {
    Ref<Entry> entry = fullEntry();
    const std::string bytes = encode(*entry);
    ASSERT_EQ(std::string("\x10\0\0\0\x06" "Entry\0", 11), bytes.substr(0, 11));

    Ref<Entry> back(new Entry());
    ASSERT_EQ(0, decodeWhole(*back, bytes));
    EXPECT_TRUE(sameId(entry->getEntryId(), back->getEntryId()));
    EXPECT_TRUE(sameId(entry->getRequestId(), back->getRequestId()));
    EXPECT_TRUE(sameId(entry->getTransactionId(), back->getTransactionId()));
    EXPECT_TRUE(back->getValueTuple()->isClone(tuple.get()));
    ASSERT_NE(nullptr, back->getEntryLock());
    EXPECT_TRUE(sameId(entry->getEntryLock()->getLockId(), back->getEntryLock()->getLockId()));
    EXPECT_EQ(2000, back->getEntryLock()->getTtl());
    EXPECT_EQ(1, back->getEntryLock()->getLockCount());
    ASSERT_NE(nullptr, back->getRollbackEntry());
    EXPECT_EQ(1000, back->getRollbackEntry()->getTtl());
    EXPECT_EQ(11u, back->getRollbackEntry()->getDigest());
    EXPECT_TRUE(back->getRollbackEntry()->getValueTuple()->isClone(before.get()));
    auto* update = dynamic_cast<RecordingUpdate*>(back->getPendingUpdate());
    ASSERT_NE(nullptr, update);
    EXPECT_EQ(5, update->m_code);
    EXPECT_EQ(60000, back->getTtl());
    EXPECT_EQ(9, back->getLogNum());
    EXPECT_TRUE(back->isLogNumSet());
    EXPECT_EQ(entry->getDigest(), back->getDigest());
    EXPECT_EQ(entry->getHash(), back->getHash());
    EXPECT_EQ(1u, back->getInstanceNum());
    EXPECT_EQ(Entry::TRANSACTING, back->getWriteState());
    EXPECT_EQ(Entry::LOCKED, back->getLockState());
    EXPECT_EQ(Entry::PERSISTING, back->getPersistState());
    EXPECT_FALSE(back->isNull());
    EXPECT_TRUE(back->isSyncNull());
    EXPECT_TRUE(back->isLoaded());
    EXPECT_EQ(nullptr, back->getFileData());

    // clone goes through the same form: the rollback entry, sent without a
    // request id, comes back with an empty one.
    EXPECT_EQ(nullptr, entry->getRollbackEntry()->getRequestId());
    Ref<Entry> cloned = Core::ref_cast<Entry>(entry->clone());
    ASSERT_TRUE(cloned);
    EXPECT_EQ(nullptr, cloned->getFileData());
    ASSERT_NE(nullptr, cloned->getRollbackEntry()->getRequestId());
    EXPECT_EQ(0, cloned->getRollbackEntry()->getRequestId()->compare(
                     Ref<ResourceId>(new ResourceId()).get()));
    EXPECT_EQ(60000, cloned->getTtl());
}

TEST_F(EntryTest, OptionalObjectsReadAsAbsent) {
    Entry entry;
    entry.setEntryId(makeId(1).get());
    entry.setValueTuple(tuple.get());
    const std::string bytes = encode(entry);
    // No request id is written as none, and read as an empty id.
    Ref<ResourceId> empty(new ResourceId());
    const std::string id = encode(*makeId(1));
    ASSERT_EQ(0, bytes.compare(11 + id.size(), 1, std::string(1, '\0')));
    Entry back;
    back.setEntryLock(Ref<EntryLock>(new EntryLock()).get());
    ASSERT_EQ(0, decodeWhole(back, bytes));
    ASSERT_NE(nullptr, back.getRequestId());
    EXPECT_EQ(0, back.getRequestId()->compare(empty.get()));
    EXPECT_EQ(nullptr, back.getEntryLock());
    EXPECT_EQ(nullptr, back.getTransactionId());
    EXPECT_EQ(nullptr, back.getRollbackEntry());
    EXPECT_EQ(nullptr, back.getPendingUpdate());
    EXPECT_EQ(-1, back.getTtl());
    EXPECT_EQ(NO_INSTANCE_NUM, back.getInstanceNum());
}

TEST_F(EntryTest, DecodingEdgesOfTheForm) {
    Entry entry;
    entry.setEntryId(makeId(1).get());
    entry.setValueTuple(tuple.get());
    entry.setTtl(42);
    const std::string bytes = encode(entry);
    const std::string body = bytes.substr(0, bytes.size() - 2);  // up to the pending update

    std::string otherName = bytes;
    otherName[10 - 1] = 'z';  // "Entrz"
    std::string fileDataUpdate = body + encode(Core::FileData(1, 1)) + "\x11";
    std::string unknownUpdate = body + std::string("\x10\0\0\0\x04" "Nop\0\x11\x11", 11);
    std::string appended = bytes.substr(0, bytes.size() - 1) + std::string("\x04\0\0\0\x01", 5) +
                           encode(*makeId(9)) + "\x11";
    std::string ttlAsInt32 = bytes;

    struct Case {
        const char* what;
        std::string bytes;
        int32_t rc;
    } cases[] = {
        {"whole", bytes, 0},
        {"another class in the header", otherName, -1},
        {"the end in place of the pending update", body + "\x11", -1},
        {"an update of an unknown class", unknownUpdate, -1},
        {"an object that is no update", fileDataUpdate, 0},
        {"items appended by a newer writer", appended, 0},
        {"no entry id", std::string("\x10\0\0\0\x06" "Entry\0\0", 12) + bytes.substr(11), -1},
        {"cut short", bytes.substr(0, bytes.size() - 1), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entry back;
        ASSERT_EQ(c.rc, decodeWhole(back, c.bytes));
        if (c.rc == 0) {
            EXPECT_EQ(42, back.getTtl());
            EXPECT_EQ(nullptr, back.getPendingUpdate());
        }
    }
}

TEST_F(EntryTest, MapFormCarriesTheTableFieldsOnly) {
    Ref<Entry> entry = fullEntry();
    Ref<Core::Map> map = entry->toMap();
    std::vector<std::string> keys;
    for (Core::MapIter it = map->begin(); !it.isEnd(); ++it)
        keys.push_back(it.key()->getString()->c_str());
    EXPECT_EQ((std::vector<std::string>{"entry_digest", "entry_hash", "entry_id", "entry_lock",
                                        "entry_ttl", "file_data", "instance_num", "is_loaded",
                                        "is_null", "is_sync_null", "lock_state", "persist_state",
                                        "request_id", "rollback_entry", "transaction_id",
                                        "value_tuple", "write_state"}),
              keys);
    EXPECT_EQ(Core::TYPE_UINT32, map->getValue(Value(ConfigKeys::INSTANCE_NUM))->getType());
    EXPECT_EQ(Core::TYPE_INT32, map->getValue(Value(ConfigKeys::WRITE_STATE))->getType());

    Ref<Entry> back(new Entry());
    back->fromMap(map.get());
    EXPECT_EQ(entry->getTtl(), back->getTtl());
    EXPECT_EQ(entry->getEntryId(), back->getEntryId());
    EXPECT_EQ(entry->getDigest(), back->getDigest());
    EXPECT_EQ(entry->getHash(), back->getHash());
    EXPECT_EQ(entry->getRequestId(), back->getRequestId());
    EXPECT_EQ(entry->getValueTuple(), back->getValueTuple());
    EXPECT_EQ(entry->getTransactionId(), back->getTransactionId());
    EXPECT_EQ(entry->getFileData(), back->getFileData());
    EXPECT_EQ(entry->isSyncNull(), back->isSyncNull());
    EXPECT_EQ(entry->isLoaded(), back->isLoaded());
    EXPECT_EQ(entry->getInstanceNum(), back->getInstanceNum());
    EXPECT_EQ(entry->getWriteState(), back->getWriteState());
    EXPECT_EQ(entry->getLockState(), back->getLockState());
    EXPECT_EQ(entry->getPersistState(), back->getPersistState());
    EXPECT_EQ(0, back->getLogNum());
    EXPECT_FALSE(back->isLogNumSet());
    EXPECT_EQ(nullptr, back->getPendingUpdate());
    // The lock and the rollback entry come back as new objects of the same
    // content; the lock's ttl does not travel in the map.
    ASSERT_NE(nullptr, back->getEntryLock());
    EXPECT_NE(entry->getEntryLock(), back->getEntryLock());
    EXPECT_EQ(entry->getEntryLock()->getLockId(), back->getEntryLock()->getLockId());
    EXPECT_EQ(entry->getEntryLock()->getTuple(), back->getEntryLock()->getTuple());
    EXPECT_EQ(-1, back->getEntryLock()->getTtl());
    ASSERT_NE(nullptr, back->getRollbackEntry());
    EXPECT_NE(entry->getRollbackEntry(), back->getRollbackEntry());
    EXPECT_EQ(1000, back->getRollbackEntry()->getTtl());
    EXPECT_EQ(before.get(), back->getRollbackEntry()->getValueTuple());
}

TEST_F(EntryTest, FromMapReadsMissingKeysAsEmpty) {
    Ref<Entry> entry = fullEntry();
    Ref<Core::TreeMap> map(new Core::TreeMap());
    // Objects of the wrong class give none.
    map->insert(Value(ConfigKeys::ENTRY_ID), Value(tuple));
    map->insert(Value(ConfigKeys::FILE_DATA), Value(makeId(1)));
    map->insert(Value(ConfigKeys::INSTANCE_NUM), Value(3L));
    entry->fromMap(map.get());
    EXPECT_EQ(0, entry->getTtl());
    EXPECT_EQ(nullptr, entry->getEntryId());
    EXPECT_EQ(nullptr, entry->getFileData());
    EXPECT_EQ(nullptr, entry->getValueTuple());
    EXPECT_EQ(3u, entry->getInstanceNum());
    EXPECT_EQ(Entry::NO_WRITE, entry->getWriteState());
    EXPECT_FALSE(entry->isLoaded());
    // Without their keys the lock and the rollback entry stay.
    EXPECT_NE(nullptr, entry->getEntryLock());
    EXPECT_NE(nullptr, entry->getRollbackEntry());
    entry->fromMap(nullptr);
    EXPECT_EQ(3u, entry->getInstanceNum());
}

TEST_F(EntryTest, CopySharesAllButTheRollbackEntryAndStartsTheRestAfresh) {
    Ref<Entry> entry = fullEntry();
    Ref<Entry> copy = entry->copy();
    EXPECT_EQ(entry->getTtl(), copy->getTtl());
    EXPECT_EQ(entry->getEntryId(), copy->getEntryId());
    EXPECT_EQ(entry->getValueTuple(), copy->getValueTuple());
    EXPECT_EQ(entry->getEntryLock(), copy->getEntryLock());
    EXPECT_EQ(entry->getTransactionId(), copy->getTransactionId());
    EXPECT_EQ(entry->getFileData(), copy->getFileData());
    EXPECT_EQ(entry->getPendingUpdate(), copy->getPendingUpdate());
    EXPECT_EQ(entry->isSyncNull(), copy->isSyncNull());
    EXPECT_EQ(entry->isLoaded(), copy->isLoaded());
    EXPECT_EQ(entry->getInstanceNum(), copy->getInstanceNum());
    EXPECT_EQ(entry->getWriteState(), copy->getWriteState());
    EXPECT_EQ(entry->getLockState(), copy->getLockState());
    EXPECT_EQ(entry->getPersistState(), copy->getPersistState());
    EXPECT_EQ(0u, copy->getDigest());
    EXPECT_EQ(0u, copy->getHash());
    EXPECT_EQ(0, copy->getLogNum());
    EXPECT_FALSE(copy->isLogNumSet());
    EXPECT_EQ(nullptr, copy->getRequestId());

    Entry* rollback = copy->getRollbackEntry();
    ASSERT_NE(nullptr, rollback);
    EXPECT_NE(entry->getRollbackEntry(), rollback);
    EXPECT_EQ(before.get(), rollback->getValueTuple());
    EXPECT_EQ(1000, rollback->getTtl());
    EXPECT_EQ(0u, rollback->getDigest());
}

TEST_F(EntryTest, TupleDefinitionReachesEveryTupleThatHasNone) {
    Ref<TupleDef> other = makeDef();
    // Tuples as they arrive from the wire: no definition.
    auto bare = [](const Tuple& t) {
        const std::string bytes = encode(t);
        Ref<Tuple> read(new Tuple());
        EXPECT_EQ(0, decodeWhole(*read, bytes));
        return read;
    };
    Ref<Tuple> value = bare(*tuple);
    Ref<Tuple> key = bare(*tuple);
    Ref<Tuple> old = bare(*before);
    Ref<Entry> rollback(new Entry());
    rollback->setValueTuple(old.get());
    Ref<RecordingUpdate> update(new RecordingUpdate());
    Entry entry;
    entry.setValueTuple(value.get());
    entry.setEntryLock(Ref<EntryLock>(new EntryLock(makeId(2).get(), key.get(), -1)).get());
    entry.setRollbackEntry(rollback.get());
    entry.setPendingUpdate(update.get());

    entry.setTupleDef(def.get());
    EXPECT_EQ(def.get(), value->getTupleDef());
    EXPECT_EQ(def.get(), key->getTupleDef());
    EXPECT_EQ(def.get(), old->getTupleDef());
    EXPECT_EQ(def.get(), update->m_def);
    EXPECT_EQ(Value("seven"), value->getValueByName("name"));

    entry.setTupleDef(other.get());
    EXPECT_EQ(def.get(), value->getTupleDef());
    EXPECT_EQ(def.get(), key->getTupleDef());
}

TEST_F(EntryTest, DumpWithoutLockAndTransactionEndsWithTheNullLines) {
    Entry entry;
    entry.setEntryId(makeId(1).get());
    entry.setValueTuple(tuple.get());
    entry.setTtl(500);
    entry.setDigest(3);
    entry.setHash(4);
    entry.setWriteState(static_cast<Entry::WriteState>(7));
    std::ostringstream out;
    entry.streamOut(out, Core::FORMAT_COMPACT, 1);
    EXPECT_EQ("\t<Entry>\n"
              "\t\t<entry_id>\n"
              "\t\t\t<ResourceId> " + makeId(1)->toString().str() + " </ResourceId>\n"
              "\t\t</entry_id>\n"
              "\t\t<value_tuple>\n"
              "\n"
              "\t\t</value_tuple>\n"
              "\t\t<write_state> bad_state </write_state>\n"
              "\t\t<lock_state> unlocked </lock_state>\n"
              "\t\t<persist_state> persist </persist_state>\n"
              "\t\t<ttl> 500 </ttl>\n"
              "\t\t<digest> 3 </digest>\n"
              "\t\t<hash> 4 </hash>\n"
              "\t\t<is_sync_null> false </is_sync_null>\n"
              "\t\t<log_num> 0 </log_num>\n"
              "\t\t<is_log_num_set> false </is_log_num_set>\n"
              "\t\t<is_null> false </is_null>\n"
              "\t\t<entry_lock> null </entry_lock>\n"
              "\t\t<transaction_id> null </transaction_id>\n"
              "\t</Entry>",
              out.str());

    // With them, the lock nests two levels deeper and the format reaches the tuple.
    entry.setEntryLock(Ref<EntryLock>(new EntryLock(makeId(2).get(), tuple.get(), -1)).get());
    entry.setTransactionId(makeId(4).get());
    std::ostringstream expanded;
    entry.streamOut(expanded, Core::FORMAT_EXPANDED, 0);
    const std::string text = expanded.str();
    EXPECT_NE(std::string::npos, text.find("\t<value_tuple>\n\t\t<Tuple>\n"));
    EXPECT_NE(std::string::npos, text.find("\t<entry_lock>\n\t\t<EntryLock>\n"));
    EXPECT_NE(std::string::npos,
              text.find("</EntryLock>\n\t</entry_lock>\n\t<transaction_id> " +
                        makeId(4)->toString().str() + " </transaction_id>\n</Entry>"));
}

TEST_F(EntryTest, HashIsTheStoredHash) {
    Entry entry;
    entry.setHash(77);
    EXPECT_EQ(77u, entry.hash(0));
    EXPECT_EQ(77u, entry.hash(12345));
}

namespace {

// A version-1 record: an older entry as the files of that format hold it.
struct OldRecord {
    const char* name = "Entry20";
    int64_t timeStamp = 0;
    Ref<ResourceId> entryId;
    Ref<ResourceId> requestId;
    Ref<Core::TreeMap> fields;
    Ref<EntryLock20> lock;
    Ref<ResourceId> transactionId;
    const OldRecord* rollback = nullptr;
    uint32_t instanceNum = 0;
    int32_t writeState = 0;
    int32_t lockState = 0;
    bool isNull = false;
    bool isLoaded = false;

    void write(Encoder& encoder, TupleDef* def) const {
        encoder.writeObjectHeader(name);
        encoder.writeInt64(timeStamp);
        entryId->serialize(encoder);
        if (requestId) requestId->serialize(encoder); else encoder.writeNone();
        Core::Tuple20 tuple;
        tuple.setTupleDef(def);
        EXPECT_FALSE(tuple.fromMap(fields.get(), false));
        tuple.serialize(encoder);
        if (lock) lock->serialize(encoder); else encoder.writeNone();
        if (transactionId) transactionId->serialize(encoder); else encoder.writeNone();
        if (rollback) rollback->write(encoder, def); else encoder.writeNone();
        encoder.writeUint32(instanceNum);
        encoder.writeInt32(writeState);
        encoder.writeInt32(lockState);
        encoder.writeBool(isNull);
        encoder.writeBool(isLoaded);
        encoder.writeEnd();
    }

    std::string bytes(TupleDef* def) const {
        Encoder encoder;
        encoder.initialize(256);
        write(encoder, def);
        return std::string(encoder.getBuffer(), encoder.getLength());
    }
};

// The file processor's road: definition, decode, map, current entry.
Ref<Entry> convert(const std::string& bytes, TupleDef* def, int32_t* rc = nullptr) {
    Ref<Entry20> old(new Entry20());
    old->setTupleDef(def);
    const int32_t result = decodeWhole(*old, bytes);
    if (rc) *rc = result;
    if (result != 0) return nullptr;
    Ref<Entry> entry(new Entry());
    entry->fromMap(old->toMap().get());
    return entry;
}

}  // namespace

TEST_F(EntryTest, OlderRecordWithALockAndARollbackEntryConverts) {
    OldRecord previous;
    previous.entryId = makeId(1);
    previous.fields = fieldsOf(7, "six");
    previous.instanceNum = 2;

    OldRecord record;
    record.timeStamp = 1300000000;
    record.entryId = makeId(1);
    record.fields = fieldsOf(7, "seven");
    record.lock = EntryLock20::create(makeId(2).get(), tuple.get());
    record.transactionId = makeId(4);
    record.rollback = &previous;
    record.instanceNum = 1;
    record.writeState = Entry::TRANSACTING;
    record.lockState = Entry::LOCKED;
    record.isLoaded = true;

    Ref<Entry> entry = convert(record.bytes(def.get()), def.get());
    ASSERT_TRUE(entry);
    EXPECT_TRUE(sameId(record.entryId.get(), entry->getEntryId()));
    // No request id in the record: an empty one after conversion.
    ASSERT_NE(nullptr, entry->getRequestId());
    EXPECT_EQ(0, entry->getRequestId()->compare(Ref<ResourceId>(new ResourceId()).get()));
    ASSERT_NE(nullptr, entry->getValueTuple());
    EXPECT_EQ(def.get(), entry->getValueTuple()->getTupleDef());
    EXPECT_TRUE(entry->getValueTuple()->isClone(tuple.get()));
    EXPECT_TRUE(sameId(record.transactionId.get(), entry->getTransactionId()));
    EXPECT_EQ(1u, entry->getInstanceNum());
    EXPECT_EQ(Entry::TRANSACTING, entry->getWriteState());
    EXPECT_EQ(Entry::LOCKED, entry->getLockState());
    EXPECT_TRUE(entry->isLoaded());
    EXPECT_FALSE(entry->isNull());
    // What the older layout lacks: converted entries never expire.
    EXPECT_EQ(-1, entry->getTtl());
    EXPECT_EQ(0u, entry->getDigest());
    EXPECT_EQ(0u, entry->getHash());
    EXPECT_EQ(Entry::PERSIST, entry->getPersistState());

    EntryLock* lock = entry->getEntryLock();
    ASSERT_NE(nullptr, lock);
    EXPECT_EQ(EntryLock::TYPE, lock->getCommonType());
    EXPECT_TRUE(sameId(makeId(2).get(), lock->getLockId()));
    EXPECT_TRUE(lock->getTuple()->isClone(tuple.get()));
    EXPECT_EQ(-1, lock->getTtl());

    Entry* rollback = entry->getRollbackEntry();
    ASSERT_NE(nullptr, rollback);
    EXPECT_EQ(Entry::TYPE, rollback->getCommonType());
    EXPECT_EQ(def.get(), rollback->getValueTuple()->getTupleDef());
    EXPECT_TRUE(rollback->getValueTuple()->isClone(before.get()));
    EXPECT_EQ(2u, rollback->getInstanceNum());
    EXPECT_EQ(-1, rollback->getTtl());
    EXPECT_EQ(nullptr, rollback->getEntryLock());
}

TEST_F(EntryTest, OlderRecordsReadWhateverTheHeaderSays) {
    struct Case {
        const char* name;
        int32_t rc;
    } cases[] = {{"Entry20", 0}, {"Entry", 0}, {"SomethingElse", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OldRecord record;
        record.name = c.name;
        record.entryId = makeId(1);
        record.requestId = makeId(3);
        record.fields = fieldsOf(8, "eight");
        Ref<Entry> entry = convert(record.bytes(def.get()), def.get());
        ASSERT_TRUE(entry);
        EXPECT_TRUE(sameId(record.requestId.get(), entry->getRequestId()));
        EXPECT_EQ(Value(8L), entry->getValueTuple()->getValueByName("id"));
    }
}

TEST_F(EntryTest, OlderRecordsNeedTheirDefinitionFirst) {
    OldRecord record;
    record.entryId = makeId(1);
    record.fields = fieldsOf(7, "seven");
    const std::string bytes = record.bytes(def.get());
    int32_t rc = 0;
    EXPECT_FALSE(convert(bytes, nullptr, &rc));
    EXPECT_NE(0, rc);

    Ref<TupleDef> other = makeDef();
    Entry20 old;
    old.setTupleDef(def.get());
    old.setTupleDef(other.get());
    EXPECT_EQ(def.get(), old.getTupleDef());
    ASSERT_EQ(0, decodeWhole(old, bytes));
    EXPECT_EQ(def.get(), Core::ref_cast<Tuple>(Ref<Core::Object>::share(
                             old.toMap()->getValue(Value(ConfigKeys::VALUE_TUPLE))->getObject()))
                             ->getTupleDef());
}
