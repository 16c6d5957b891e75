#pragma once

// Definitions and tuples the space benchmarks share: a logger that keeps the
// indexes' fine lines quiet, the standard containers' hash and order on
// IndexKey, index definitions, and a ten-field tuple of the common kinds.

#include <cstddef>
#include <initializer_list>
#include <string>

#include "common/space/main/index/IndexKey.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/system/Log.h"
#include "core/system/Logger.h"

namespace BenchSpace {

// Drops every line: the indexes' FINEST lines (one per range find) would
// otherwise flood the standard error stream.
class QuietLogger : public Core::Logger {
public:
    bool isLogEnabled(const Core::StringValue&, Core::LogDefs::Level level) const override {
        return level <= Core::LogDefs::WARNING;
    }
    void log(const Core::StringValue&, Core::LogDefs::Level, Core::LogDefs::Format, const char*, int,
             const char*, const std::string&) override {}
};

// The standard containers keyed by IndexKey, with its own hash and order.
struct KeyHash {
    size_t operator()(const IndexKey& key) const { return key.hash(); }
};
struct KeyEqual {
    bool operator()(const IndexKey& a, const IndexKey& b) const { return a.compare(b) == 0; }
};
struct KeyLess {
    bool operator()(const IndexKey& a, const IndexKey& b) const { return a.compare(b) < 0; }
};

inline Core::Ref<Core::IndexDef> indexDef(const char* name, Core::IndexDef::IndexType type,
                                          std::initializer_list<const char*> fields) {
    Core::Ref<Core::IndexDef> def(new Core::IndexDef());
    def->setName(name);
    def->setIndexType(type);
    for (const char* field : fields) def->addFieldName(field);
    return def;
}

// Ten fields of the common kinds: a key of region and id, the rest payload.
struct TenFieldTuple {
    Core::Ref<Core::TupleDef> def{new Core::TupleDef()};
    Core::Ref<Core::HashMap> values{new Core::HashMap()};
    Core::Ref<Core::Tuple> tuple;

    TenFieldTuple() {
        using Core::FieldDef;
        using Core::Ref;
        using Core::Value;
        const struct {
            const char* name;
            FieldDef::Type type;
            Value value;
        } fields[] = {
            {"region", FieldDef::FIELD_STRING, Value("eu-west")},
            {"id", FieldDef::FIELD_LONG, Value(123456789L)},
            {"name", FieldDef::FIELD_STRING, Value("a customer name")},
            {"age", FieldDef::FIELD_INTEGER, Value(42)},
            {"score", FieldDef::FIELD_DOUBLE, Value(3.25)},
            {"active", FieldDef::FIELD_BOOL, Value(true)},
            {"count", FieldDef::FIELD_UINT32, Value(7u)},
            {"balance", FieldDef::FIELD_LONG, Value(-5000L)},
            {"code", FieldDef::FIELD_SHORT, Value(static_cast<short>(12))},
            {"note", FieldDef::FIELD_STRING, Value("some longer free text of the entry")},
        };
        for (const auto& f : fields) {
            def->putFieldDef(Ref<FieldDef>(new FieldDef(f.name, f.type, true)).get());
            values->insert(Value(f.name), f.value);
        }
        Ref<Core::IndexDef> key(new Core::IndexDef());
        key->addFieldName("region");
        key->addFieldName("id");
        def->build(key.get());
        tuple = Ref<Core::Tuple>(new Core::Tuple(def.get()));
        tuple->fromMap(values.get(), false);
    }
};

}  // namespace BenchSpace
