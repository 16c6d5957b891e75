#pragma once

// The entry store's surroundings for benchmarks (one space on one member
// that is always synched, with request ids from a counter, a fixed clock,
// and nothing posted, processed or read back) and a small space to store.

#include <iostream>

#include "common/space/main/EntryStoreHost.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/SpaceDef.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/StringList.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/MemberId.h"
#include "core/services/basic/ResourceId.h"

#include "bench/support/SpaceFixtures.h"

namespace BenchSpace {

using Core::Ref;

class BenchHost : public EntryStoreHost {
public:
    explicit BenchHost(FullSpaceDef* def) : m_def(Ref<FullSpaceDef>::share(def)), m_module("bench") {}
    FullSpaceDef* getFullSpaceDef() const override { return m_def.get(); }
    const Core::StringValue& getModuleName() const override { return m_module; }
    EntryStoreStats* getStats() const override { return nullptr; }
    bool isViewSynched() const override { return true; }
    bool hasNode(const Core::MemberId&) const override { return true; }
    Ref<Core::Exception> createRequestId(Ref<Core::ResourceId>& id) override {
        id = new Core::ResourceId(Core::MemberId(1, 2, 3, 4), ++m_next);
        return Ref<Core::Exception>();
    }
    Ref<Core::Exception> post(Core::Object*, int) override { return Ref<Core::Exception>(); }
    Ref<Core::Exception> readEntry(Core::FileData*, Ref<Core::Tuple>&) override { return Ref<Core::Exception>(); }
    int64_t nowSeconds() const override { return 1700000000; }
    Ref<Core::Exception> process(Core::Object*) override { return Ref<Core::Exception>(); }

private:
    Ref<FullSpaceDef> m_def;
    Core::StringValue m_module;
    uint64_t m_next = 0;
};

// The space "bench" of three long fields: key k, and with indexes a hash
// index on g and a tree index on v.
inline Ref<FullSpaceDef> makeSpace(bool withIndexes) {
    Ref<SpaceDef> space(new SpaceDef());
    space->setSpaceName("bench");
    Ref<Core::TupleDef> tuple(new Core::TupleDef());
    for (const char* name : {"k", "g", "v"})
        tuple->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef(name, Core::FieldDef::FIELD_LONG)).get());
    Ref<Core::IndexDefList> indexes(new Core::IndexDefList());
    if (withIndexes) {
        indexes->addIndexDef(indexDef("byG", Core::IndexDef::HASH_INDEX, {"g"}).get());
        indexes->addIndexDef(indexDef("byV", Core::IndexDef::TREE_INDEX, {"v"}).get());
    }
    Ref<FullSpaceDef> def(new FullSpaceDef());
    Ref<Core::StringList> distribution(new Core::StringList());
    Ref<Core::Exception> e = def->initialize(space.get(), tuple.get(),
                                             indexDef("$key", Core::IndexDef::HASH_INDEX, {"k"}).get(),
                                             distribution.get(), indexes.get());
    if (e) std::cerr << "space definition: " << *e << std::endl;
    return def;
}

}  // namespace BenchSpace
