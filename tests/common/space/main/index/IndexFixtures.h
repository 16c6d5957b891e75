#pragma once

// A small space for index and planner tests: key "id" (long), nullable
// fields "a" and "b" (long) and "s" (string); stored entries of it with ids
// of one member, and walks that list the ids an index range yields.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "common/space/main/StoredEntry.h"
#include "common/space/main/UniqueTuple.h"
#include "common/space/main/index/Index.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/collection/Vector.h"
#include "core/services/basic/ResourceId.h"

namespace TestIndexes {

inline Core::Ref<Core::IndexDef> indexDef(const char* name, Core::IndexDef::IndexType type,
                                          std::initializer_list<const char*> fields) {
    Core::Ref<Core::IndexDef> def(new Core::IndexDef());
    def->setName(name);
    def->setIndexType(type);
    for (const char* field : fields) def->addFieldName(field);
    return def;
}

inline Core::Ref<Core::TupleDef> makeDef() {
    Core::Ref<Core::TupleDef> def(new Core::TupleDef());
    def->putFieldDef(Core::Ref<Core::FieldDef>(new Core::FieldDef("id", Core::FieldDef::FIELD_LONG)).get());
    for (const char* name : {"a", "b"})
        def->putFieldDef(
            Core::Ref<Core::FieldDef>(new Core::FieldDef(name, Core::FieldDef::FIELD_LONG, true, false)).get());
    def->putFieldDef(
        Core::Ref<Core::FieldDef>(new Core::FieldDef("s", Core::FieldDef::FIELD_STRING, true, false)).get());
    EXPECT_FALSE(def->build(indexDef("$key", Core::IndexDef::HASH_INDEX, {"id"}).get()));
    return def;
}

inline Core::Ref<Core::ResourceId> entryId(uint64_t number) {
    return Core::Ref<Core::ResourceId>(
        new Core::ResourceId(Core::MemberId(1700000000, 0x0A000001, 9000, 5), number));
}

// One row; absent fields stay out of the tuple.
struct Row {
    long id;
    std::optional<long> a;
    std::optional<long> b;
    const char* s = nullptr;
};

inline Core::Ref<Core::Tuple> tupleOf(Core::TupleDef* def, const Row& row) {
    Core::Ref<Core::HashMap> values(new Core::HashMap());
    values->insert(Core::Value("id"), Core::Value(row.id));
    if (row.a) values->insert(Core::Value("a"), Core::Value(*row.a));
    if (row.b) values->insert(Core::Value("b"), Core::Value(*row.b));
    if (row.s) values->insert(Core::Value("s"), Core::Value(row.s));
    Core::Ref<Core::Tuple> tuple(new Core::Tuple(def));
    EXPECT_FALSE(tuple->fromMap(values.get(), false));
    return tuple;
}

// The entry id's number is the row's id, so ids order entries alike.
inline Core::Ref<StoredEntry> entryOf(Core::TupleDef* def, const Row& row) {
    return Core::Ref<StoredEntry>(
        new StoredEntry(entryId(static_cast<uint64_t>(row.id)).get(), tupleOf(def, row).get(), 0, 0, -1));
}

inline Core::Ref<UniqueTuple> rowOf(StoredEntry* entry) {
    return Core::Ref<UniqueTuple>(new UniqueTuple(entry->getValueTuple(), entry->getEntryId(), -1, false, 0));
}

inline long idOf(StoredEntry* entry) { return entry->getValueTuple()->getValueByName("id").getInt64(); }

// The ids from first up to last; stops after limit steps so that a range
// that never meets its end fails instead of running on.
inline std::vector<long> walk(IndexIter first, const IndexIter& last, size_t limit = 10000) {
    std::vector<long> ids;
    for (IndexIter pos = first; pos != last && ids.size() < limit; pos.next()) ids.push_back(idOf(pos.getValue()));
    return ids;
}

inline std::vector<long> walkAll(Index& index) { return walk(index.begin(), index.end()); }

// The trailing value of a hash index's key: equal to everything.
inline Core::Value anyValue() {
    Core::Value any;
    any.cast(Core::TYPE_ANY);
    return any;
}

// A search key of values, the last one carrying marker.
inline IndexKey searchKey(std::initializer_list<Core::Value> values, int32_t marker) {
    Core::Ref<Core::Vector> vector(new Core::Vector());
    for (const Core::Value& v : values) {
        vector->getContainer().push_back(v);
        vector->getContainer().back().setBound(Core::Value::BOUND_NONE);
    }
    vector->getContainer().back().setBound(marker);
    return IndexKey(vector.get());
}

}  // namespace TestIndexes
