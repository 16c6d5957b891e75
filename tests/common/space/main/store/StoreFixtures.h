#pragma once

// A space for the entry store tests: key "id" (long), nullable "a" (long) and
// "s" (string), a fake host that records what the store posts to its actor,
// and requests of a fixed id.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <ostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/space/main/Entry.h"
#include "common/space/main/EntryManager.h"
#include "common/space/main/EntryStoreHost.h"
#include "common/space/main/EntryStoreStats.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/StorePersister.h"
#include "common/space/main/StoreRequest.h"
#include "common/space/main/StoreUpdate.h"
#include "common/space/main/StoreRetryMsg.h"
#include "common/space/main/StoreTake.h"
#include "common/space/main/StoreUnlock.h"
#include "common/space/main/StoredEntry.h"
#include "common/space/main/Transaction.h"
#include "common/space/query/filter/QueryParser.h"
#include "common/space/query/filter/QueryStmt.h"
#include "common/space/system/QueryStatsSpace.h"
#include "common/space/system/TransactionSpace.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/StringList.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/services/basic/ResourceId.h"
#include "core/system/Log.h"
#include "core/system/Logger.h"

namespace TestStore {

inline Core::MemberId member(uint32_t n) { return Core::MemberId(1700000000, 0x0A000001, 9000 + n, 5); }

inline Core::Ref<Core::ResourceId> idOf(uint64_t number, uint32_t memberNumber = 0) {
    return Core::Ref<Core::ResourceId>(new Core::ResourceId(member(memberNumber), number));
}

inline Core::Ref<Core::IndexDef> indexDef(const char* name, Core::IndexDef::IndexType type, const char* field) {
    Core::Ref<Core::IndexDef> def(new Core::IndexDef());
    def->setName(name);
    def->setIndexType(type);
    def->addFieldName(field);
    return def;
}

struct SpaceOptions {
    Core::IndexDef::IndexType keyType = Core::IndexDef::HASH_INDEX;
    bool withIndexes = true;  // "by_a" hash and "by_s" tree
    int64_t capacity = -1;
    SpaceDef::EvictionPolicy eviction = SpaceDef::EVICTION_NONE;
    SpaceDef::PersistenceType persistence = SpaceDef::NO_PERSISTENCE;
    SpaceDef::DistributionPolicy distribution = SpaceDef::DISTRIBUTED;
    std::vector<Core::Ref<Core::IndexDef>> extraIndexes;
};

inline Core::Ref<FullSpaceDef> makeSpace(const SpaceOptions& options) {
    Core::Ref<SpaceDef> space(new SpaceDef());
    space->setSpaceName("orders");
    space->setCapacity(options.capacity);
    space->setEvictionPolicy(options.eviction);
    space->setPersistenceType(options.persistence);
    space->setDistributionPolicy(options.distribution);
    Core::Ref<Core::TupleDef> tuple(new Core::TupleDef());
    tuple->putFieldDef(Core::Ref<Core::FieldDef>(new Core::FieldDef("id", Core::FieldDef::FIELD_LONG)).get());
    tuple->putFieldDef(Core::Ref<Core::FieldDef>(new Core::FieldDef("a", Core::FieldDef::FIELD_LONG, true)).get());
    tuple->putFieldDef(Core::Ref<Core::FieldDef>(new Core::FieldDef("s", Core::FieldDef::FIELD_STRING, true)).get());
    tuple->putFieldDef(Core::Ref<Core::FieldDef>(new Core::FieldDef("note", Core::FieldDef::FIELD_STRING, true)).get());
    Core::Ref<Core::IndexDef> key = indexDef("$key", options.keyType, "id");
    Core::Ref<Core::StringList> distribution(new Core::StringList());
    Core::Ref<Core::IndexDefList> indexes(new Core::IndexDefList());
    if (options.withIndexes) {
        indexes->addIndexDef(indexDef("by_a", Core::IndexDef::HASH_INDEX, "a").get());
        indexes->addIndexDef(indexDef("by_s", Core::IndexDef::TREE_INDEX, "s").get());
    }
    for (const Core::Ref<Core::IndexDef>& extra : options.extraIndexes) indexes->addIndexDef(extra.get());
    Core::Ref<FullSpaceDef> def(new FullSpaceDef());
    Core::Ref<Core::Exception> e = def->initialize(space.get(), tuple.get(), key.get(), distribution.get(), indexes.get());
    EXPECT_FALSE(e) << (e ? e->toString() : "");
    return def;
}

// Records every object posted with its level; time and members are set by the test.
class FakeHost : public EntryStoreHost {
public:
    explicit FakeHost(FullSpaceDef* def) : m_def(Core::Ref<FullSpaceDef>::share(def)), m_module("ms.orders") {}

    FullSpaceDef* getFullSpaceDef() const override { return m_def.get(); }
    const Core::StringValue& getModuleName() const override { return m_module; }
    EntryStoreStats* getStats() const override { return const_cast<EntryStoreStats*>(&stats); }
    bool isViewSynched() const override { return synched; }
    bool hasNode(const Core::MemberId& id) const override {
        for (const Core::MemberId& m : nodes)
            if (m == id) return true;
        return false;
    }
    Core::Ref<Core::Exception> createRequestId(Core::Ref<Core::ResourceId>& id) override {
        id = idOf(++lastRequest, 99);
        return Core::Ref<Core::Exception>();
    }
    Core::Ref<Core::Exception> post(Core::Object* object, int priority) override {
        posted.emplace_back(Core::Ref<Core::Object>::share(object), priority);
        return Core::Ref<Core::Exception>();
    }
    Core::Ref<Core::Exception> readEntry(Core::FileData* record, Core::Ref<Core::Tuple>& tuple) override {
        auto found = records.find(record);
        if (found != records.end()) tuple = found->second;
        return Core::Ref<Core::Exception>();
    }
    int64_t nowSeconds() const override { return now; }
    bool isGoneFromRoute(const Core::MemberId& m) const override {
        for (const Core::MemberId& d : dropping)
            if (d == m) return true;
        return !hasNode(m);
    }
    std::vector<Core::MemberId> getDroppedSeeders() const override { return droppedSeeders; }
    StorePersister* getPersister() const override { return persister; }
    int32_t getSpaceState() const override { return spaceState; }
    uint32_t getInstanceNum(uint64_t digest) const override {
        auto found = instanceNums.find(digest);
        return found != instanceNums.end() ? found->second : EntryManager::NO_INSTANCE_NUM;
    }
    QueryStatsSpace* getQueryStatsSpace() const override { return queryStats; }
    Core::Ref<Core::Vector> getSyncSeeders(uint64_t) const override { return syncSeeders; }
    uint32_t getAcceptedViewNum() const override { return acceptedViewNum; }
    TransactionSpace* getTransactionSpace() const override { return transactionSpace; }
    Core::Ref<Core::Exception> process(Core::Object* object) override {
        processed.push_back(Core::Ref<Core::Object>::share(object));
        return Core::Ref<Core::Exception>();
    }

    template <class T>
    std::vector<std::pair<T*, int>> postedOf() const {
        std::vector<std::pair<T*, int>> out;
        for (const auto& p : posted)
            if (T* t = dynamic_cast<T*>(p.first.get())) out.emplace_back(t, p.second);
        return out;
    }

    EntryStoreStats stats;
    bool synched = true;
    std::vector<Core::MemberId> nodes;
    uint64_t lastRequest = 0;
    std::vector<std::pair<Core::Ref<Core::Object>, int>> posted;
    std::map<Core::FileData*, Core::Ref<Core::Tuple>> records;
    int64_t now = 1700000000;
    std::vector<Core::MemberId> dropping;
    std::vector<Core::MemberId> droppedSeeders;
    StorePersister* persister = nullptr;
    int32_t spaceState = -1;
    std::vector<Core::Ref<Core::Object>> processed;
    std::map<uint64_t, uint32_t> instanceNums;  // copy number by digest
    QueryStatsSpace* queryStats = nullptr;
    Core::Ref<Core::Vector> syncSeeders;
    uint32_t acceptedViewNum = 0;
    TransactionSpace* transactionSpace = nullptr;

private:
    Core::Ref<FullSpaceDef> m_def;
    Core::StringValue m_module;
};

// A request of a fixed id; its route is a list of members, each with the
// position it counts at (-1 once dropped).
class TestRequest : public StoreRequest {
public:
    TestRequest(uint64_t id, bool fromPeer = true) : m_id(idOf(id, 7)), m_fromPeer(fromPeer) {}
    Core::ResourceId* getRequestId() const override { return m_id.get(); }
    bool hasConnection() const override { return m_fromPeer; }
    Core::Ref<StoreRequest> cloneRequest() const override {
        Core::Ref<TestRequest> copy(new TestRequest(m_id->getNumber(), m_fromPeer));
        copy->route = route;
        copy->routed = routed;
        return copy;
    }
    const char* getTypeName() const override { return "TestRequest"; }
    void streamOut(std::ostream& out, Core::Format, int) const override {
        out << "<TestRequest " << m_id->getNumber() << "/>";
    }
    bool hasRoute() const override { return routed; }
    std::vector<Core::MemberId> getRouteMembers() const override {
        std::vector<Core::MemberId> members;
        for (const auto& hop : route)
            if (hop.second != -1) members.push_back(hop.first);
        return members;
    }
    void dropFromRoute(const Core::MemberId& m) override {
        for (auto& hop : route)
            if (hop.first == m) hop.second = -1;
    }
    void streamOutRoute(std::ostream& out) const override { out << route.size(); }
    int32_t positionOf(const Core::MemberId& m) const {
        for (const auto& hop : route)
            if (hop.first == m) return hop.second;
        return -2;
    }
    void setRoute(std::initializer_list<uint32_t> members) {
        routed = true;
        int32_t pos = 0;
        for (uint32_t m : members) route.emplace_back(member(m), pos++);
    }

    std::vector<std::pair<Core::MemberId, int32_t>> route;
    bool routed = false;

private:
    Core::Ref<Core::ResourceId> m_id;
    bool m_fromPeer;
};

// A put or take update over entries of the space.
class TestUpdate : public StoreUpdate {
public:
    TestUpdate(Kind kind, Entry* newEntry, Entry* oldEntry)
        : m_kind(kind), m_new(Core::Ref<Entry>::share(newEntry)), m_old(Core::Ref<Entry>::share(oldEntry)) {}
    Kind getKind() const override { return m_kind; }
    Entry* getNewEntry() const override { return m_new.get(); }
    Entry* getOldEntry() const override { return m_old.get(); }
    void setOldEntry(Entry* entry) override { m_old = Core::Ref<Entry>::share(entry); }
    int32_t getPersistState() const override { return m_state; }
    void setPersistState(int32_t state) override { m_state = state; }
    Core::ResourceId* getEntryId() const override {
        Entry* e = m_kind == PUT ? m_new.get() : m_old.get();
        return e ? e->getEntryId() : nullptr;
    }

private:
    Kind m_kind;
    Core::Ref<Entry> m_new;
    Core::Ref<Entry> m_old;
    int32_t m_state = PERSIST;
};

struct Row {
    long id;
    std::optional<long> a;
    const char* s = nullptr;
    const char* note = nullptr;
};

inline Core::Ref<Core::Tuple> tupleOf(FullSpaceDef* def, const Row& row) {
    Core::Ref<Core::HashMap> values(new Core::HashMap());
    values->insert(Core::Value("id"), Core::Value(row.id));
    if (row.a) values->insert(Core::Value("a"), Core::Value(*row.a));
    if (row.s) values->insert(Core::Value("s"), Core::Value(row.s));
    if (row.note) values->insert(Core::Value("note"), Core::Value(row.note));
    Core::Ref<Core::Tuple> tuple(new Core::Tuple(def->getTupleDef()));
    EXPECT_FALSE(tuple->fromMap(values.get(), false));
    return tuple;
}

inline Core::Ref<StoredEntry> entryOf(FullSpaceDef* def, const Row& row, uint32_t copy = 0, int64_t ttl = -1) {
    return Core::Ref<StoredEntry>(
        new StoredEntry(idOf(static_cast<uint64_t>(row.id)).get(), tupleOf(def, row).get(), copy, 0, ttl));
}

// The exchanged form of an entry with its own entry id.
inline Core::Ref<Entry> entryFormOf(FullSpaceDef* def, const Row& row, uint64_t entryId) {
    Core::Ref<Entry> entry(new Entry());
    entry->setEntryId(idOf(entryId).get());
    entry->setValueTuple(tupleOf(def, row).get());
    return entry;
}

inline Core::Ref<TestUpdate> putUpdate(Entry* newEntry, Entry* oldEntry = nullptr) {
    return Core::Ref<TestUpdate>(new TestUpdate(StoreUpdate::PUT, newEntry, oldEntry));
}

inline Core::Ref<TestUpdate> takeUpdate(Entry* oldEntry) {
    return Core::Ref<TestUpdate>(new TestUpdate(StoreUpdate::TAKE, nullptr, oldEntry));
}

inline long idOfEntry(const StoredEntry* entry) { return entry->getValueTuple()->getValueByName("id").getInt64(); }

// Keeps every line of the space's module, at all levels, while it lives.
class StoreLog : public Core::Logger {
public:
    StoreLog() : m_previous(Core::Log::m_logger.exchange(this)) {}
    ~StoreLog() override { Core::Log::m_logger.store(m_previous); }
    bool isLogEnabled(const Core::StringValue& module, Core::LogDefs::Level) const override {
        return module == "ms.orders";
    }
    void log(const Core::StringValue&, Core::LogDefs::Level, Core::LogDefs::Format, const char*, int, const char*,
             const std::string& text) override {
        m_lines.push_back(text);
    }
    size_t count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& line : m_lines)
            if (line.find(part) != std::string::npos) ++n;
        return n;
    }
    bool contains(const std::string& part) const { return count(part) > 0; }

private:
    Core::Logger* m_previous;
    std::vector<std::string> m_lines;
};

// A store bound to a fake host over a space made from the options.
struct Store {
    explicit Store(const SpaceOptions& options = SpaceOptions())
        : def(makeSpace(options)), host(def.get()), store(new EntryManager()) {
        Core::Ref<Core::Exception> e = store->initialize(&host);
        EXPECT_FALSE(e) << (e ? e->toString() : "");
    }
    // Stores and owns an entry (or a replica) as a put's phases would.
    Core::Ref<StoredEntry> put(const Row& row, uint32_t copy = 0, int64_t ttl = -1) {
        Core::Ref<StoredEntry> entry = entryOf(def.get(), row, copy, ttl);
        store->setStoredEntry(entry.get());
        if (copy == 0)
            store->ownEntry(entry.get());
        else
            store->ownReplicaEntry(entry.get());
        return entry;
    }
    Core::Ref<Core::Tuple> key(long id) { return tupleOf(def.get(), Row{id}); }
    // Leaves a put update of the stored entry of id waiting for the persister.
    void pendUpdate(long id) {
        store->addPendingUpdate(key(id).get(), putUpdate(entryFormOf(def.get(), {id}, 900 + id).get()).get());
    }

    Core::Ref<FullSpaceDef> def;
    FakeHost host;
    Core::Ref<EntryManager> store;
};

// The filter statement of the text, parsed, initialised and verified
// against the store's definition as the store prepares one.
inline Core::Ref<QueryStmt> compileStatement(Store& s, const char* text) {
    Core::Ref<QueryStmt> stmt;
    Core::Ref<QueryParser> parser(new QueryParser("ms.orders"));
    Core::Ref<Core::Exception> e = parser->parse(stmt, text);
    if (!e) e = stmt->initialize();
    if (!e) e = stmt->verify(s.def->getTupleDef(), s.def->getKeyDef());
    EXPECT_FALSE(e) << text << ": " << (e ? e->toString() : "");
    return stmt;
}

}  // namespace TestStore
