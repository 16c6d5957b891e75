#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/space/main/Entry.h"
#include "common/space/main/Entry20.h"
#include "common/space/main/EntryLock.h"
#include "common/space/main/EntryLock20.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/PersistedEntry.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/main/SpaceMemberDef.h"
#include "common/space/main/Transaction.h"
#include "common/space/persister/file/convert/common/Tuple20.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/StringList.h"
#include "core/collection/TreeMap.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Decoder.h"
#include "core/services/basic/ResourceId.h"
#include "support/Wire.h"
#include "EntryFixtures.h"

// Records come from other members and from data-store files that may have
// been cut short by a crash or a full disk. A record cut anywhere must be
// refused, and reading it must never look past the bytes it was given.

namespace {

using TestEntries::fieldsOf;
using TestEntries::makeDef;
using TestEntries::makeId;
using TestEntries::makeTuple;

using Core::FieldDef;
using Core::Ref;
using Core::ResourceId;
using Core::Tuple;
using Core::TupleDef;
using Core::Value;

// Reads from a heap block of exactly the given bytes, so that a read past
// its end is caught by the address sanitizer.
int32_t decodeExactly(Core::Object& object, const std::string& bytes, size_t length) {
    std::unique_ptr<char[]> block(new char[length]);
    if (length > 0) std::memcpy(block.get(), bytes.data(), length);
    Core::Decoder decoder(block.get(), static_cast<uint32_t>(length));
    return object.deserialize(decoder);
}

struct Record {
    const char* what;
    std::string bytes;
    std::function<Ref<Core::Object>()> reader;  // a fresh object to read into
};

std::vector<Record> records() {
    Ref<TupleDef> def = makeDef();
    Ref<Tuple> tuple = makeTuple(def.get(), 7, "seven");
    std::vector<Record> out;
    {
        Ref<SpaceDef> space(new SpaceDef());
        space->setSpaceName("orders");
        Ref<Core::HashMap> context(new Core::HashMap());
        context->insert(Value("owner"), Value("team"));
        space->setContext(context.get());
        out.push_back({"space definition", TestWire::encode(*space),
                       [] { return Ref<Core::Object>(new SpaceDef()); }});

        Ref<TupleDef> schema = makeDef();
        Ref<Core::IndexDef> key(new Core::IndexDef());
        key->setName("key");
        key->addFieldName("id");
        Ref<Core::StringList> distribution(new Core::StringList());
        distribution->push_back("id");
        Ref<Core::IndexDefList> indexes(new Core::IndexDefList());
        Ref<Core::IndexDef> byName(new Core::IndexDef());
        byName->setName("by_name");
        byName->addFieldName("name");
        indexes->addIndexDef(byName.get());
        Ref<FullSpaceDef> full(new FullSpaceDef());
        EXPECT_FALSE(full->initialize(space.get(), schema.get(), key.get(), distribution.get(),
                                      indexes.get()));
        out.push_back({"full space definition", TestWire::encode(*full),
                       [] { return Ref<Core::Object>(new FullSpaceDef()); }});
    }
    {
        Ref<SpaceMemberDef> member(new SpaceMemberDef());
        member->setDistributionRole(SpaceMemberDef::SEEDER);
        member->setDataStore("/data/orders");
        out.push_back({"space member definition", TestWire::encode(*member),
                       [] { return Ref<Core::Object>(new SpaceMemberDef()); }});
    }
    {
        Ref<EntryLock> lock(new EntryLock(makeId(2).get(), tuple.get(), 5000));
        lock->setLockCount(2);
        lock->setDebugInfo("held by the loader");
        out.push_back({"entry lock", TestWire::encode(*lock),
                       [] { return Ref<Core::Object>(new EntryLock()); }});
        out.push_back({"older entry lock",
                       TestWire::encode(*EntryLock20::create(makeId(2).get(), tuple.get())),
                       [] { return Ref<Core::Object>(new EntryLock20()); }});

        Ref<Entry> rollback(new Entry());
        rollback->setEntryId(makeId(1).get());
        rollback->setValueTuple(makeTuple(def.get(), 7, "six").get());
        Ref<Entry> entry(new Entry());
        entry->setEntryId(makeId(1).get());
        entry->setRequestId(makeId(3).get());
        entry->setValueTuple(tuple.get());
        entry->setEntryLock(lock.get());
        entry->setTransactionId(makeId(4).get());
        entry->setRollbackEntry(rollback.get());
        entry->setTtl(60000);
        out.push_back({"entry", TestWire::encode(*entry),
                       [] { return Ref<Core::Object>(new Entry()); }});
    }
    for (bool withId : {true, false}) {
        Ref<PersistedEntry> persisted(new PersistedEntry());
        persisted->setValueTuple(tuple.get());
        persisted->setTtl(1000);
        if (withId) persisted->setEntryId(makeId(1).get());
        persisted->setEntryTime(1700000000000LL);
        out.push_back({withId ? "persisted entry" : "persisted entry without an id",
                       TestWire::encode(*persisted),
                       [] { return Ref<Core::Object>(new PersistedEntry()); }});
    }
    {
        Ref<Transaction> transaction(new Transaction(makeId(4).get()));
        transaction->setTimestamp(1700000000);
        out.push_back({"transaction", TestWire::encode(*transaction),
                       [] { return Ref<Core::Object>(new Transaction()); }});
    }
    {
        // A version-1 record with a lock, written field by field.
        Core::Encoder encoder;
        encoder.initialize(256);
        encoder.writeObjectHeader("Entry20");
        encoder.writeInt64(1300000000);
        makeId(1)->serialize(encoder);
        makeId(3)->serialize(encoder);
        Core::Tuple20 image;
        image.setTupleDef(def.get());
        EXPECT_FALSE(image.fromMap(fieldsOf(7, "seven").get(), false));
        image.serialize(encoder);
        EntryLock20::create(makeId(2).get(), tuple.get())->serialize(encoder);
        encoder.writeNone();
        encoder.writeNone();
        encoder.writeUint32(0);
        encoder.writeInt32(0);
        encoder.writeInt32(0);
        encoder.writeBool(false);
        encoder.writeBool(true);
        encoder.writeEnd();
        out.push_back({"version-1 entry", std::string(encoder.getBuffer(), encoder.getLength()),
                       [def] {
                           Ref<Entry20> old(new Entry20());
                           old->setTupleDef(def.get());
                           return Ref<Core::Object>(old);
                       }});
    }
    return out;
}

TEST(CutRecordTest, ARecordCutAnywhereIsRefusedWithoutReadingPastItsEnd) {
    for (const Record& record : records()) {
        SCOPED_TRACE(record.what);
        Ref<Core::Object> whole = record.reader();
        ASSERT_EQ(0, decodeExactly(*whole, record.bytes, record.bytes.size()));
        for (size_t length = 0; length < record.bytes.size(); ++length) {
            Ref<Core::Object> cut = record.reader();
            EXPECT_NE(0, decodeExactly(*cut, record.bytes, length))
                << "accepted after " << length << " of " << record.bytes.size() << " bytes";
        }
    }
}

}  // namespace
