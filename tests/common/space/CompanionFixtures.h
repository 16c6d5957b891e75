#pragma once

// A metaspace, a dispatcher and a space manager whose companion joins are
// watched, with helpers that build user-space definitions and spaces.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/admin/AdminRequest.h"
#include "common/metaspace/Metaspace.h"
#include "common/space/main/SpaceActor.h"
#include "core/collection/TreeMap.h"
#include "common/space/ResourceIdFactory.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/Space.h"
#include "core/collection/IndexDef.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/StringList.h"
#include "core/collection/TupleDef.h"
#include "core/lang/CoreErrors.h"
#include "core/services/transport/base/Dispatcher.h"

namespace CompanionFix {

using Core::Ref;

class WatchedManager : public SpaceManager {
public:
    std::vector<std::string> joined;
    std::string failJoin;
    Ref<Core::Exception> joinCompanion(Space* companion) override {
        joined.push_back(companion->getSpaceName().str());
        if (failJoin == companion->getSpaceName().str())
            return XQ_ERROR(Core::CoreErrors::BAD_STATE, "join refused");
        return nullptr;
    }
    // The fixture has no statistics space to hold the companion's record.
    Ref<Core::Exception> initializeCompanion(Space*) override { return nullptr; }
    // Role changes are the membership layer's: noted, not made. Stops are
    // real.
    std::vector<std::string> steps;
    Ref<Core::Exception> spaceStep(Space* space, SpaceStep step) override {
        steps.push_back(space->getSpaceName().str() + ":" + stepName(step));
        return step == STEP_STOP ? space->stop() : nullptr;
    }
};

// The settings of a user space definition a test varies.
struct SpaceShape {
    const char* name = "orders";
    SpaceDef::PersistenceType persistence = SpaceDef::NO_PERSISTENCE;
    bool routed = false;
    int32_t minSeeders = 1;
    int32_t replicationCount = 0;
    SpaceDef::DistributionPolicy persistencePolicy = SpaceDef::DISTRIBUTED;
    std::vector<const char*> indexes;  // one secondary index per name, on "note"
};

inline Ref<FullSpaceDef> makeDef(const SpaceShape& shape) {
    Ref<SpaceDef> settings(new SpaceDef());
    settings->setSpaceName(shape.name);
    settings->setPersistenceType(shape.persistence);
    settings->setRouted(shape.routed);
    settings->setMinSeeders(shape.minSeeders);
    settings->setReplicationCount(shape.replicationCount);
    settings->setPersistenceDistributionPolicy(shape.persistencePolicy);
    settings->setWriteTimeout(1234);
    settings->setReadTimeout(2345);
    settings->setSpaceWait(3456);
    Ref<Core::TupleDef> tuple(new Core::TupleDef());
    for (const char* field : {"id", "note"}) {
        Ref<Core::FieldDef> def(new Core::FieldDef(field, Core::FieldDef::FIELD_STRING, false));
        tuple->putFieldDef(def.get());
    }
    Ref<Core::IndexDef> key(new Core::IndexDef());
    key->setName("key");
    key->addFieldName("id");
    Ref<Core::IndexDefList> indexes(new Core::IndexDefList());
    for (const char* name : shape.indexes) {
        Ref<Core::IndexDef> index(new Core::IndexDef());
        index->setName(name);
        index->addFieldName("note");
        indexes->addIndexDef(index.get());
    }
    Ref<Core::StringList> distribution(new Core::StringList());
    Ref<FullSpaceDef> def(new FullSpaceDef());
    Ref<Core::Exception> err = def->initialize(settings.get(), tuple.get(), key.get(), distribution.get(),
                                               indexes.get());
    EXPECT_FALSE(err) << (err ? err->toString() : "");
    return def;
}

// Returns once everything queued on the space's actor before is handled:
// an admin request at the last level is answered after all of it.
inline void sync(Space* space) {
    Ref<Core::TreeMap> map(new Core::TreeMap());
    map->insert(Core::Value("name"), Core::Value("admin.actor"));
    Ref<AdminRequest> admin(new AdminRequest(map.get()));
    ASSERT_FALSE(space->getSpaceActor()->handleObject(admin.get(), 2));
    ASSERT_FALSE(admin->waitForResponse(10000));
}

struct ManagerFixture : public ::testing::Test {
    Ref<Metaspace> metaspace{new Metaspace()};
    Ref<Core::Dispatcher> dispatcher{new Core::Dispatcher()};
    Ref<WatchedManager> manager{new WatchedManager()};

    ManagerFixture() {
        metaspace->getResourceIdFactory()->setLocalMemberId(Core::MemberId(1, 0x7f000001, 9, 1));
        Ref<Core::Exception> err = manager->initialize(metaspace.get(), nullptr, dispatcher.get(), nullptr);
        EXPECT_FALSE(err);
    }

    // A user space initialised (not started) and registered with the manager.
    template <class S = Space>
    Ref<S> addSpace(const SpaceShape& shape) {
        Ref<S> space(new S());
        Ref<FullSpaceDef> def = makeDef(shape);
        Ref<Core::Exception> err =
            space->initialize(shape.name, metaspace.get(), def.get(), nullptr, dispatcher.get(), nullptr);
        EXPECT_FALSE(err) << (err ? err->toString() : "");
        manager->addSpace(space.get());
        return space;
    }
};

}  // namespace CompanionFix
