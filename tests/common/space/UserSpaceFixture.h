#pragma once

// A space manager with its system spaces created (started, not joined) on
// an unconnected metaspace, whose role changes on spaces are noted instead
// of sent to a group, so that definitions, joins, use counts and departures
// can be checked in one process. Stops are real: every space it starts is
// stopped again.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/metaspace/Metaspace.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/main/SpaceMemberDef.h"
#include "common/space/main/UserSpace.h"
#include "core/collection/FieldDef.h"
#include "core/collection/IndexDef.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/StringList.h"
#include "core/collection/TreeMap.h"
#include "core/collection/TupleDef.h"
#include "core/lang/CoreErrors.h"
#include "core/services/transport/base/Dispatcher.h"

namespace UserSpaceTest {

using Core::Ref;
typedef Ref<Core::Exception> Err;

struct DefOptions {
    int32_t minSeeders = 1;
    int64_t fileSync = 5000;
    SpaceDef::PersistenceType persistence = SpaceDef::NO_PERSISTENCE;
    bool routed = false;
    bool encryptKey = false;
    bool encryptValue = false;
    int32_t replicationCount = 0;
    int64_t spaceWait = -2;  // -2 keeps the default
};

// Fields "k" (long key) and "v" (long, nullable).
inline Ref<FullSpaceDef> makeDef(const char* name, const DefOptions& o = DefOptions()) {
    Ref<SpaceDef> sd(new SpaceDef());
    sd->setSpaceName(name);
    sd->setMinSeeders(o.minSeeders);
    sd->setFileSyncInterval(o.fileSync);
    sd->setPersistenceType(o.persistence);
    sd->setRouted(o.routed);
    sd->setReplicationCount(o.replicationCount);
    if (o.spaceWait != -2) sd->setSpaceWait(o.spaceWait);
    Ref<Core::TupleDef> t(new Core::TupleDef());
    t->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("k", Core::FieldDef::FIELD_LONG, false, o.encryptKey)).get());
    t->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("v", Core::FieldDef::FIELD_LONG, true, o.encryptValue)).get());
    Ref<Core::IndexDef> key(new Core::IndexDef());
    key->setName("$key");
    key->setIndexType(Core::IndexDef::HASH_INDEX);
    key->addFieldName("k");
    Ref<FullSpaceDef> def(new FullSpaceDef());
    Err err = def->initialize(sd.get(), t.get(), key.get(), Ref<Core::StringList>(new Core::StringList()).get(),
                              Ref<Core::IndexDefList>(new Core::IndexDefList()).get());
    EXPECT_FALSE(err) << err->toString();
    return def;
}

inline Ref<SpaceMemberDef> memberDef(SpaceMemberDef::DistributionRole role) {
    Ref<SpaceMemberDef> def(new SpaceMemberDef());
    def->setDistributionRole(role);
    return def;
}

// A user space whose start fails.
class UnstartableSpace : public UserSpace {
public:
    Err start() override { return XQ_ERROR(Core::CoreErrors::BAD_STATE, "cannot start"); }
};

// Notes "space:step" for every role change, stop and companion call; one
// of them can be made to fail.
class StepManager : public SpaceManager {
public:
    std::vector<std::string> steps;
    std::string failStep;          // "space:step" that answers failRoot
    Core::StringValue failRoot = Core::CoreErrors::BAD_STATE;
    bool makeCompanions = false;   // register "$p."/"$r." stand-ins, else refuse them
    bool unstartable = false;

    // The steps noted for one space, in order.
    std::vector<std::string> of(const std::string& space) const {
        std::vector<std::string> out;
        for (const std::string& s : steps)
            if (s.compare(0, space.size() + 1, space + ":") == 0) out.push_back(s.substr(space.size() + 1));
        return out;
    }

    using SpaceManager::stepName;

protected:
    Err note(Space* space, const char* step) {
        const std::string key = space->getSpaceName().str() + ":" + step;
        steps.push_back(key);
        if (key == failStep) return XQ_ERROR(failRoot, "refused " + key);
        return nullptr;
    }
    Err spaceStep(Space* space, SpaceStep step) override {
        if (Err err = note(space, stepName(step))) return err;
        return step == STEP_STOP ? space->stop() : nullptr;
    }
    Ref<Space> newUserSpace(FullSpaceDef* def) override {
        if (unstartable) return Ref<Space>(new UnstartableSpace());
        return SpaceManager::newUserSpace(def);
    }
    // Companions as the test asks: stand-ins, or a refusal for a space
    // that needs one.
    Err createCompanions(Space* space) override {
        if (Err err = note(space, "createCompanions")) return err;
        SpaceDef* def = space->getFullSpaceDef()->getSpaceDef();
        const bool needs = def->getPersistenceType() != SpaceDef::NO_PERSISTENCE || def->isRouted();
        if (!makeCompanions) return needs ? XQ_ERROR(Core::CoreErrors::BAD_STATE, "no companion") : nullptr;
        if (def->getPersistenceType() != SpaceDef::NO_PERSISTENCE) addStandIn("$p." + space->getSpaceName().str());
        if (def->isRouted()) addStandIn("$r." + space->getSpaceName().str());
        return nullptr;
    }

public:
    // A started and registered space of that name, with a definition of
    // its own, as a companion would be.
    void addStandIn(const std::string& name) {
        Ref<Space> standIn(new Space());
        Err err = standIn->initialize(name.c_str(), standInMetaspace, makeDef(name.c_str()).get(), nullptr,
                                      standInDispatcher, nullptr);
        if (!err) err = standIn->start();
        EXPECT_FALSE(err) << err->toString();
        addSpace(standIn.get());
    }
    Metaspace* standInMetaspace = nullptr;
    Core::Dispatcher* standInDispatcher = nullptr;

protected:
    Err detachPersister(Space* space) override { return note(space, "clearPersister"); }
    Err detachRouter(Space* space) override { return note(space, "clearRouter"); }
};

class UserSpaceFixture : public ::testing::Test {
protected:
    Ref<Metaspace> metaspace{new Metaspace()};
    Ref<Core::Dispatcher> dispatcher{new Core::Dispatcher()};
    Ref<StepManager> manager{new StepManager()};

    void SetUp() override {
        manager->standInMetaspace = metaspace.get();
        manager->standInDispatcher = dispatcher.get();
        ASSERT_FALSE(manager->initialize(metaspace.get(), nullptr, dispatcher.get(), nullptr));
        Err err = manager->createSystemSpaces();
        ASSERT_FALSE(err) << err->toString();
    }
    void TearDown() override { (void)manager->resetSpaces(); }

    Err define(const char* name, const DefOptions& o = DefOptions()) {
        Ref<FullSpaceDef> def = makeDef(name, o);
        return manager->defineSpace(def.get());
    }
    Err join(Ref<Space>& space, const char* name,
             SpaceMemberDef::DistributionRole role = SpaceMemberDef::SEEDER) {
        return manager->joinSpace(space, name, memberDef(role).get());
    }
    static std::string messageOf(const Err& err) { return err ? err->getLastMsg().str() : ""; }
    static std::string rootOf(const Err& err) { return err ? err->getRootCause().str() : ""; }
};

}  // namespace UserSpaceTest
