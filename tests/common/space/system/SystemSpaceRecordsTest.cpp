// The records of the replicated system spaces as they travel in the space:
// definitions and state records to and from their tuples, and the listener
// that hears this member's copy of every record exactly once.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/space/main/Entry.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/main/message/PutEvent.h"
#include "common/space/main/message/SeedEvent.h"
#include "common/space/main/message/TakeEvent.h"
#include "common/space/system/SpaceDefSpace.h"
#include "common/space/system/SpaceStateSpace.h"
#include "common/space/system/SystemSpaceListener.h"
#include "core/collection/HashMap.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/concurrency/Semaphore.h"
#include "core/lang/Blob.h"
#include "core/lang/CoreErrors.h"

namespace {

using Core::Ref;
typedef Ref<Core::Exception> Err;

std::string textOf(const Core::Value& value) {
    Core::StringValue text;
    (void)value.asString(text, false);
    return text.str();
}

Ref<FullSpaceDef> tradesDef(int64_t ttl) {
    SystemSpace::Settings settings;
    settings.name = "trades";
    settings.replicationCount = 1;
    settings.ttl = ttl;
    return SystemSpace::buildDefinition(settings, {"id"});
}

TEST(SystemSpaceRecordsTest, ADefinitionReadsBackFromItsRecordAndBadBytesAreRefused) {
    Ref<SpaceDefSpace> defs(new SpaceDefSpace());
    Ref<FullSpaceDef> own = defs->createDefinition();
    ASSERT_TRUE(own);
    Ref<FullSpaceDef> trades = tradesDef(5000);
    trades->getSpaceDef()->setVersionNum(3);
    Ref<Core::Tuple> record;
    ASSERT_FALSE(SpaceDefSpace::toTuple(record, trades.get(), own->getTupleDef()));
    EXPECT_EQ("trades", textOf(record->getValueByName("space_name")));
    EXPECT_EQ(3, record->getValueByName("space_version").getInt32());
    Ref<FullSpaceDef> back;
    ASSERT_FALSE(SpaceDefSpace::fromTuple(back, record.get()));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isClone(trades.get()));
    EXPECT_FALSE(back->isClone(tradesDef(6000).get()));

    // Bytes that are no definition.
    Ref<Core::HashMap> values(new Core::HashMap());
    values->insert(Core::Value("space_name"), Core::Value("trades"));
    values->insert(Core::Value("space_data"), Core::Value(Ref<Core::Blob>(new Core::Blob("\x01\x02\x03", 3))));
    values->insert(Core::Value("space_version"), Core::Value(static_cast<int32_t>(0)));
    values->insert(Core::Value("tuple_version"), Core::Value(static_cast<int32_t>(0)));
    Ref<Core::Tuple> garbled(new Core::Tuple(own->getTupleDef()));
    ASSERT_FALSE(garbled->fromMap(values.get(), false));
    Err err = SpaceDefSpace::fromTuple(back, garbled.get());
    ASSERT_TRUE(err);
    EXPECT_EQ(Core::CoreErrors::DESERIALIZE_FAILURE, err->getRootCause());
    EXPECT_FALSE(back);
}

TEST(SystemSpaceRecordsTest, AStateRecordReadsBackFromItsTupleAndAHeardOneReplacesTheHeldOne) {
    Ref<SpaceStateSpace> states(new SpaceStateSpace());
    Ref<FullSpaceDef> own = states->createDefinition();
    ASSERT_TRUE(own);
    SpaceState r("orders");
    r.m_state = SpaceState::ready;
    r.m_hasMemberIds = true;
    r.m_memberIds = {"a", "b"};
    r.m_numSeeders = 2;
    r.m_quorum = 3;
    r.m_isSeedOk = r.m_isRouteOk = true;
    r.m_isLoadable = false;
    Ref<SpaceStateSpace::Image> image = SpaceStateSpace::toTuple(r);
    Ref<Core::HashMap> values(new Core::HashMap());
    for (const auto& field : image->m_fields) values->insert(Core::Value(field.first.c_str()), field.second);
    Ref<Core::Tuple> tuple(new Core::Tuple(own->getTupleDef()));
    ASSERT_FALSE(tuple->fromMap(values.get(), false));
    Ref<SpaceStateSpace::Image> heard = SpaceStateSpace::imageOf(tuple.get());
    ASSERT_TRUE(heard);

    states->applyHeard("orders", heard.get());
    Ref<SpaceState> held;
    ASSERT_FALSE(states->getSpaceState(held, "orders"));
    ASSERT_TRUE(held);
    EXPECT_EQ(r.toString(), held->toString());
    // A take heard removes the record.
    states->applyHeard("orders", nullptr);
    ASSERT_FALSE(states->getSpaceState(held, "orders"));
    EXPECT_FALSE(held);
}

// Notes "put KEY [replacing KEY]" and "take KEY"; the record is the tuple.
class NotingListener : public SystemSpaceListener {
public:
    NotingListener() : SystemSpaceListener("$test") { setKeyFields({"k"}); }
    std::vector<std::string> notes() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_notes;
    }

protected:
    Ref<Core::Object> decode(Core::Tuple* tuple) override { return Ref<Core::Object>::share(tuple); }
    void onPut(Core::Object* record, Core::Object* replaced) override {
        std::string note = "put " + keyOf(record);
        if (replaced) note += " replacing " + keyOf(replaced);
        std::lock_guard<std::mutex> guard(m_lock);
        m_notes.push_back(note);
    }
    void onTake(Core::Object* record) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_notes.push_back("take " + keyOf(record));
    }

private:
    static std::string keyOf(Core::Object* record) {
        auto* tuple = dynamic_cast<Core::Tuple*>(record);
        return tuple ? textOf(tuple->getValueByName("k")) : "?";
    }
    std::mutex m_lock;
    std::vector<std::string> m_notes;
};

TEST(SystemSpaceRecordsTest, TheListenerHearsEachRecordOnceWhetherWrittenOrCopiedHere) {
    Ref<Core::TupleDef> def(new Core::TupleDef());
    def->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("k", Core::FieldDef::FIELD_STRING)).get());
    auto entry = [&](const char* key) {
        Ref<Core::HashMap> values(new Core::HashMap());
        values->insert(Core::Value("k"), Core::Value(key));
        Ref<Core::Tuple> tuple(new Core::Tuple(def.get()));
        EXPECT_FALSE(tuple->fromMap(values.get(), false));
        Ref<Entry> made(new Entry());
        made->setValueTuple(tuple.get());
        return made;
    };
    Ref<NotingListener> listener(new NotingListener());
    ASSERT_FALSE(listener->start());
    Ref<Entry> x = entry("x"), y = entry("y");
    const Ref<Core::Object> events[] = {
        new PutEvent(nullptr, x.get(), nullptr, true),
        // The copy of x changed its number here: not a new record.
        new SeedEvent(nullptr, x.get()),
        // y reached this member by sync: new here.
        new SeedEvent(nullptr, y.get()),
        new PutEvent(nullptr, y.get(), y.get(), true),
        new TakeEvent(nullptr, x.get(), true),
        // x copied here again after it was taken: new once more.
        new SeedEvent(nullptr, x.get()),
    };
    for (const Ref<Core::Object>& event : events) ASSERT_FALSE(listener->handleObject(event.get(), 0));
    // The detach signal is given once everything before it was handled.
    Ref<Core::HashMap> detach(new Core::HashMap());
    Ref<Core::Semaphore> done(new Core::Semaphore(0));
    detach->insert(Core::Value("name"), Core::Value("detach"));
    detach->insert(Core::Value("signal"), Core::Value(done.get()));
    ASSERT_FALSE(listener->handleObject(detach.get(), 0));
    ASSERT_TRUE(done->tryTake(10000));
    EXPECT_EQ((std::vector<std::string>{"put x", "put y", "put y replacing y", "take x", "put x"}),
              listener->notes());
    EXPECT_EQ(5u, listener->getHandledCount());
    (void)listener->stop();
}

}  // namespace
