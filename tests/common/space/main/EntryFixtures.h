#pragma once

// The small space the entry tests share: a definition keyed on "id" with an
// encrypted-flagged "name", tuples of it, and resource ids of one member.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/collection/FieldDef.h"
#include "core/collection/IndexDef.h"
#include "core/collection/TreeMap.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Decoder.h"
#include "core/services/basic/ResourceId.h"

namespace TestEntries {

// id long (the key), name string.
inline Core::Ref<Core::TupleDef> makeDef() {
    Core::Ref<Core::TupleDef> def(new Core::TupleDef());
    def->putFieldDef(Core::Ref<Core::FieldDef>(new Core::FieldDef("id", Core::FieldDef::FIELD_LONG)).get());
    def->putFieldDef(
        Core::Ref<Core::FieldDef>(new Core::FieldDef("name", Core::FieldDef::FIELD_STRING, true)).get());
    Core::Ref<Core::IndexDef> key(new Core::IndexDef());
    key->addFieldName("id");
    EXPECT_FALSE(def->build(key.get()));
    return def;
}

inline Core::Ref<Core::TreeMap> fieldsOf(long id, const char* name) {
    Core::Ref<Core::TreeMap> values(new Core::TreeMap());
    values->insert(Core::Value("id"), Core::Value(id));
    values->insert(Core::Value("name"), Core::Value(name));
    return values;
}

inline Core::Ref<Core::Tuple> makeTuple(Core::TupleDef* def, long id, const char* name = "n") {
    Core::Ref<Core::Tuple> tuple(new Core::Tuple(def));
    EXPECT_FALSE(tuple->fromMap(fieldsOf(id, name).get(), false));
    return tuple;
}

inline Core::Ref<Core::ResourceId> makeId(uint64_t number) {
    return Core::Ref<Core::ResourceId>(
        new Core::ResourceId(Core::MemberId(1700000000, 0x0A000001, 9000, 5), number));
}

inline bool sameId(const Core::ResourceId* a, const Core::ResourceId* b) {
    return a == b || (a && b && a->compare(b) == 0);
}

// Reads the object from these bytes; -2 when it succeeds but leaves bytes over.
inline int32_t decodeWhole(Core::Object& object, const std::string& bytes) {
    Core::Decoder decoder(bytes.data(), static_cast<uint32_t>(bytes.size()));
    const int32_t rc = object.deserialize(decoder);
    return rc == 0 && decoder.remaining() != 0 ? -2 : rc;
}

}  // namespace TestEntries
