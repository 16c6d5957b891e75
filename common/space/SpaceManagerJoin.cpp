// The space manager's user spaces on this member: creating and joining
// them, counting their uses, destroying them when the last use goes, and
// leaving every space when the metaspace disconnects. All of it runs on the
// metaspace actor's thread; no actor is ever waited for while the registry
// lock is held.
#include "common/space/SpaceManager.h"

#include <sstream>
#include <string>

#include "common/gmp/Gmp.h"
#include "common/metaspace/Metaspace.h"
#include "common/site/TransactionLogSpace.h"
#include "common/space/advisory/AdvisoryManager.h"
#include "common/space/advisory/AdvisorySpace.h"
#include "common/space/main/SpaceActor.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/SpaceStateManager.h"
#include "common/space/system/SpaceStateSpace.h"
#include "common/space/main/UserSpace.h"
#include "common/space/system/ListenerSpace.h"
#include "common/space/system/MemberSpace.h"
#include "common/space/system/QueryStatsSpace.h"
#include "common/space/system/SpaceStateSpace.h"
#include "common/space/system/SpaceDefSpace.h"
#include "common/space/system/SystemStatsSpace.h"
#include "core/collection/HashMap.h"
#include "core/collection/TreeMap.h"
#include "core/concurrency/Lock.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

// What one join did, so that a failure puts back exactly that.
struct SpaceManager::JoinProgress {
    bool created = false;  // this call made and registered the space
};

namespace {

std::string dumpOf(const Core::Object* object) {
    std::ostringstream text;
    if (object) object->streamOut(text, Core::Format(), 0);
    return text.str();
}

}  // namespace

const char* SpaceManager::stepName(SpaceStep step) {
    switch (step) {
        case STEP_JOIN: return "join";
        case STEP_TO_SEEDER: return "toSeeder";
        case STEP_TO_LEECH: return "toLeech";
        case STEP_FORCE_TO_LEECH: return "forceToLeech";
        case STEP_LEAVE: return "leave";
        case STEP_FORCE_LEAVE: return "forceLeave";
        case STEP_STOP: return "stop";
        case STEP_DETACH_LISTENERS: return "detachAllListeners";
    }
    return "unknown";
}

Core::Ref<Space> SpaceManager::newUserSpace(FullSpaceDef*) { return Core::Ref<Space>(new UserSpace()); }

Core::Ref<Core::Exception> SpaceManager::initializeSpace(Space* space) {
    SpaceComponents* components = space->getComponents();
    SpaceStateManager* state = components ? components->m_stateManager : nullptr;
    if (!state) return nullptr;
    Core::Ref<Core::Exception> err = state->tryInitial();
    if (err) XQ_LOG(m_logModule, Core::LogDefs::WARNING, "try initial for " << space->getSpaceName() << err->toString());
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::spaceStep(Space* space, SpaceStep step) {
    switch (step) {
        case STEP_JOIN: return space->join();
        case STEP_TO_SEEDER: return space->toSeeder();
        case STEP_TO_LEECH: return space->toLeech();
        case STEP_FORCE_TO_LEECH: return space->forceToLeech();
        case STEP_LEAVE: return space->leave();
        case STEP_FORCE_LEAVE: return space->forceLeave();
        case STEP_STOP: return space->stop();
        case STEP_DETACH_LISTENERS: {
            SpaceActor* actor = space->getSpaceActor();
            if (!actor) return nullptr;
            Core::Ref<Core::HashMap> signal(new Core::HashMap());
            signal->insert(Core::Value("name"), Core::Value("space.detach_all_listeners"));
            return actor->handleObject(signal.get(), 0);
        }
    }
    return XQ_ERROR(Core::CoreErrors::BAD_STATE, "unknown space step");
}

bool SpaceManager::unregister(Space* space) {
    Core::LockGuard guard(m_spacesLock.get());
    if (getSpace(space->getSpaceName()).get() != space) return false;
    removeSpace(space->getSpaceName());
    return true;
}

// ---------------------------------------------------------------- joining

Core::Ref<Core::Exception> SpaceManager::createSpace(Core::Ref<Space>& space, const Core::StringValue& name,
                                                     SpaceMemberDef* memberDef) {
    JoinProgress progress;
    XQ_RETURN_IF_ERROR(createSpace(space, name, memberDef, progress));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::createSpace(Core::Ref<Space>& space, const Core::StringValue& name,
                                                     SpaceMemberDef* memberDef, JoinProgress& progress) {
    if (!memberDef) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space member definition");
    XQ_RETURN_IF_ERROR(checkSystemSpaces());
    space = getSpace(name);
    if (!space) {
        Core::Ref<FullSpaceDef> def;
        Core::Ref<Core::Exception> err = getSpaceDefSpace()->getSpaceDef(def, name);
        if (!err && !def) err = XQ_ERROR(SpaceErrors::SPACE_DEF_NOT_FOUND, "space definition not found");
        if (err) {
            // Always named, whatever the read said about its frames.
            err->setNoTrace(false);
            err->addExceptionFrame(SpaceErrors::SPACE_DEF_NOT_FOUND + Core::StringValue(" name=") + name, XQ_FILE,
                                   __LINE__, __func__);
            space = nullptr;
            return err;
        }
        // "$space_state" keeps its records in each process: a member that
        // did not define the space writes the fresh record its definer wrote
        // (a record already there is left as it is).
        if (m_spaceStateSpace) XQ_RETURN_IF_ERROR(m_spaceStateSpace->putSpaceState(def.get()));
        XQ_LOG(m_logModule, Core::LogDefs::FINEST, "creating space using full space def=\n" << dumpOf(def.get()));
        Core::Ref<Space> made = newUserSpace(def.get());
        if (!made) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space made for " + name.str());
        err = made->initialize(name, m_metaspace, def.get(), m_gmp, m_dispatcher, m_config.get());
        if (!err) err = made->start();
        if (err) {
            // Nothing half made stays wired: the new space is stopped and
            // given up before it was ever registered.
            Core::Ref<Core::Exception> ignored = spaceStep(made.get(), STEP_STOP);
            space = nullptr;
            return XQ_TRACE(err);
        }
        space = made;
        addSpace(made.get());
        progress.created = true;
        XQ_RETURN_IF_ERROR(initializeSpace(made.get()));
        // A persisted or routed space must never run without its companion.
        XQ_RETURN_IF_ERROR(createCompanions(made.get()));
    }
    XQ_RETURN_IF_ERROR(spaceStep(space.get(), STEP_JOIN));
    if (memberDef->getDistributionRole() == SpaceMemberDef::SEEDER) {
        XQ_RETURN_IF_ERROR(space->setSpaceMemberDef(memberDef));
        XQ_RETURN_IF_ERROR(spaceStep(space.get(), STEP_TO_SEEDER));
    }
    const int64_t uses = space->incrementUseCount();
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "space use_count=" << uses);
    if (progress.created && m_metaspace) {
        const int64_t spaces = m_metaspace->incrementUseCount();
        XQ_LOG(m_logModule, Core::LogDefs::FINEST, "metaspace use_count=" << spaces);
    }
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::undoJoin(Space* space, const JoinProgress& progress) {
    // A space that was in use before this call keeps its role and counts:
    // a failed extra join changed nothing the other uses rely on.
    if (!space || !progress.created) return nullptr;
    Core::Ref<Core::Exception> first;
    auto note = [&first](Core::Ref<Core::Exception> err) {
        if (err && !first) first = err;
    };
    Core::Ref<FullSpaceDef> def = space->getFullSpaceDef();
    note(spaceStep(space, STEP_FORCE_TO_LEECH));
    note(spaceStep(space, STEP_FORCE_LEAVE));
    SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
    if (spaceDef && spaceDef->getPersistenceType() != SpaceDef::NO_PERSISTENCE) note(clearPersisterOf(space));
    if (spaceDef && spaceDef->isRouted()) note(clearRouterOf(space));
    note(spaceStep(space, STEP_STOP));
    unregister(space);
    note(destroyCompanions(space, def.get()));
    if (first && !first->isNoTrace()) XQ_TRACE(first);
    return first;
}

Core::Ref<Core::Exception> SpaceManager::joinSpace(Core::Ref<Space>& space, const Core::StringValue& name,
                                                   SpaceMemberDef* memberDef) {
    JoinProgress progress;
    Core::Ref<Core::Exception> err = createSpace(space, name, memberDef, progress);
    if (!err) return nullptr;
    Core::Ref<Core::Exception> undone = undoJoin(space.get(), progress);
    if (progress.created) space = nullptr;
    if (undone) return XQ_TRACE(undone);
    return XQ_TRACE(err);
}

Core::Ref<Core::Exception> SpaceManager::autoJoinSpace(const Core::StringValue& name) {
    if (!m_isAutojoin || Space::isSystemSpaceName(name)) return nullptr;
    if (getSpace(name)) return nullptr;
    Core::Ref<SpaceMemberDef> memberDef(new SpaceMemberDef());
    memberDef->setDistributionRole(m_autojoinRole);
    Core::Ref<Space> space;
    Core::Ref<Core::Exception> err = joinSpace(space, name, memberDef.get());
    if (!err) return nullptr;
    const Core::StringValue cause = err->getRootCause();
    // A definition dropped or not yet readable is no failure of the member.
    if (cause == SpaceErrors::SPACE_DEF_NOT_FOUND || cause == SpaceErrors::TUPLE_DEF_NOT_FOUND ||
        cause == SpaceErrors::INDEX_DEF_NOT_FOUND)
        return nullptr;
    XQ_LOG(m_logModule, Core::LogDefs::ERROR,
           "[" << Core::CoreErrors::UNHANDLED_EXCEPTION << "] "
               << "xq-agent cannot join user space as seeder due to exception \n"
               << err->toString());
    return XQ_TRACE(err);
}

// ---------------------------------------------------------------- destroying

Core::Ref<Core::Exception> SpaceManager::clearPersisterOf(Space* space) {
    Core::Ref<Core::Exception> err = detachPersister(space);
    if (!err) return nullptr;
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "Error in clearPersister" << err->getLastCause());
    if (err->getLastCause() == SpaceErrors::PERSISTER_NOT_ATTACHED) return nullptr;
    return XQ_TRACE(err);
}

Core::Ref<Core::Exception> SpaceManager::clearRouterOf(Space* space) {
    Core::Ref<Core::Exception> err = detachRouter(space);
    if (!err) return nullptr;
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "Error in clearRouter" << err->getLastCause());
    if (err->getLastCause() == SpaceErrors::ROUTER_NOT_ATTACHED) return nullptr;
    return XQ_TRACE(err);
}

Core::Ref<Core::Exception> SpaceManager::leaveAndStop(Space* space) {
    XQ_RETURN_IF_ERROR(spaceStep(space, STEP_FORCE_TO_LEECH));
    XQ_RETURN_IF_ERROR(spaceStep(space, STEP_FORCE_LEAVE));
    XQ_RETURN_IF_ERROR(spaceStep(space, STEP_STOP));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::destroyCompanions(Space* space, FullSpaceDef* def) {
    SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
    const Core::StringValue& name = space->getSpaceName();
    Core::Ref<Space> persister = getSpace(Core::StringValue("$p.") + name);
    if (persister && spaceDef && spaceDef->getPersistenceType() != SpaceDef::NO_PERSISTENCE) {
        XQ_RETURN_IF_ERROR(leaveAndStop(persister.get()));
        unregister(persister.get());
    }
    Core::Ref<Space> router = getSpace(Core::StringValue("$r.") + name);
    if (router) {
        XQ_RETURN_IF_ERROR(leaveAndStop(router.get()));
        unregister(router.get());
    }
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::destroySpace(Space* space, SpaceMemberDef::DistributionRole role,
                                                      bool forceLeave) {
    if (!space) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space");
    // Only the last use gives up the member's place in the space: while
    // other handles hold it, it stays joined in the role it has. The last
    // one leaves by force, as the uses before it changed no role.
    const bool last = forceLeave || space->getUseCount() <= 1;
    XQ_LOG(m_logModule, Core::LogDefs::FINEST,
           "destroying space " << space->getSpaceName() << " role=" << static_cast<int32_t>(role)
                               << " force_leave=" << forceLeave << " last=" << last);
    if (last) {
        XQ_RETURN_IF_ERROR(spaceStep(space, STEP_FORCE_TO_LEECH));
        XQ_RETURN_IF_ERROR(spaceStep(space, STEP_FORCE_LEAVE));
    }
    // A space registered without a join through the manager has no use to give up.
    const int64_t uses = space->getUseCount() > 0 ? space->decrementUseCount() : space->getUseCount();
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "use_count=" << uses);
    if (!last) return nullptr;

    Core::Ref<FullSpaceDef> def = space->getFullSpaceDef();
    SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
    if (spaceDef && spaceDef->getPersistenceType() != SpaceDef::NO_PERSISTENCE)
        XQ_RETURN_IF_ERROR(clearPersisterOf(space));
    if (spaceDef && spaceDef->isRouted()) XQ_RETURN_IF_ERROR(clearRouterOf(space));
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "stopping space use_count=0");
    XQ_RETURN_IF_ERROR(spaceStep(space, STEP_STOP));
    // The metaspace's count goes down once the space is gone, so a tear-down
    // that failed and is done again never counts the space twice. Only the
    // user spaces this manager creates are counted there.
    if (unregister(space) && m_metaspace && !Space::isSystemSpaceName(space->getSpaceName())) {
        const int64_t spaces = m_metaspace->decrementUseCount();
        XQ_LOG(m_logModule, Core::LogDefs::FINEST, "metaspace use_count=" << spaces);
    }
    XQ_RETURN_IF_ERROR(destroyCompanions(space, def.get()));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::destroySpace(const Core::StringValue& name,
                                                      SpaceMemberDef::DistributionRole role, bool forceLeave) {
    Core::Ref<Space> space = getSpace(name);
    if (!space) return nullptr;
    XQ_RETURN_IF_ERROR(destroySpace(space.get(), role, forceLeave));
    return nullptr;
}

// ---------------------------------------------------------------- leaving all

SpaceManager::SpacePass SpaceManager::passOf(Space* space) {
    if (space->isSystemSpace()) return PASS_SYSTEM;
    if (Space::isPersisterSpaceName(space->getSpaceName())) return PASS_PERSISTER;
    if (Space::isRouterSpaceName(space->getSpaceName())) return PASS_ROUTER;
    return PASS_USER;
}

void SpaceManager::detachMembershipListeners() {
    if (!m_gmp) return;
    const struct {
        Space* space;
        const char* name;
    } detaches[] = {{m_spaceMemberSpace.get(), "gmp.space.detach_listener"},
                    {getMemberSpace(), "gmp.metaspace.detach_listener"}};
    for (const auto& d : detaches) {
        if (!d.space || !d.space->getSpaceActor()) continue;
        Core::Ref<Core::Map> request(new Core::TreeMap());
        request->insert(Core::Value("name"), Core::Value(d.name));
        request->insert(Core::Value("handler"), Core::Value(static_cast<Core::Object*>(d.space->getSpaceActor())));
        Core::Ref<Core::Exception> ignored = m_gmp->detachListener(request.get());
    }
}

Core::Ref<Core::Exception> SpaceManager::detachSpaceListeners(const std::vector<Core::Ref<Space>>& spaces) {
    bool notASpace = false;
    for (const Core::Ref<Space>& space : spaces) {
        if (!space) {
            notASpace = true;
            continue;
        }
        XQ_LOG(m_logModule, Core::LogDefs::FINEST, "stopping listeners for space " << space->getSpaceName());
        Core::Ref<Core::Exception> err = spaceStep(space.get(), STEP_DETACH_LISTENERS);
        if (err) XQ_LOG(m_logModule, Core::LogDefs::FINEST, err->toString());
    }
    if (notASpace) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "a registry entry is not a space");
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::leaveSpaces() {
    detachMembershipListeners();

    // Every space below is left from a copy of the registry: leaving waits
    // on the space's actor, which must never find the registry locked.
    const std::vector<Core::Ref<Space>> spaces = copySpaces();
    XQ_RETURN_IF_ERROR(detachSpaceListeners(spaces));

    // A space its holder stopped already has no group left to leave.
    auto stopped = [this](Space* space) {
        SpaceComponents* components = space->getComponents();
        if (space->getSpaceActor() && components && components->m_actor) return false;
        XQ_LOG(m_logModule, Core::LogDefs::FINEST, "space already stopped " << space->getSpaceName());
        return true;
    };
    auto pass = [&](SpacePass kind, const char* text, auto&& skip) -> Core::Ref<Core::Exception> {
        for (const Core::Ref<Space>& space : spaces) {
            if (passOf(space.get()) != kind || skip(space.get())) continue;
            XQ_LOG(m_logModule, Core::LogDefs::FINEST, text << space->getSpaceName());
            if (stopped(space.get())) continue;
            if (kind != PASS_USER) {
                XQ_RETURN_IF_ERROR(leaveAndStop(space.get()));
                continue;
            }
            XQ_RETURN_IF_ERROR(spaceStep(space.get(), STEP_FORCE_TO_LEECH));
            XQ_RETURN_IF_ERROR(spaceStep(space.get(), STEP_FORCE_LEAVE));
            Core::Ref<FullSpaceDef> def = space->getFullSpaceDef();
            SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
            if (spaceDef && spaceDef->getPersistenceType() != SpaceDef::NO_PERSISTENCE)
                XQ_RETURN_IF_ERROR(clearPersisterOf(space.get()));
            if (spaceDef && spaceDef->isRouted()) XQ_RETURN_IF_ERROR(clearRouterOf(space.get()));
            XQ_RETURN_IF_ERROR(spaceStep(space.get(), STEP_STOP));
        }
        return nullptr;
    };
    auto none = [](Space*) { return false; };
    XQ_RETURN_IF_ERROR(pass(PASS_USER, "leaving user space ", none));
    XQ_RETURN_IF_ERROR(pass(PASS_PERSISTER, "leaving persister space ", none));

    // A system space is left only while it is registered: the stand-ins a
    // manager holds before its system spaces exist were never started.
    auto registered = [&spaces, &stopped](Space* space) -> Space* {
        for (const Core::Ref<Space>& held : spaces)
            if (held.get() == space) return stopped(space) ? nullptr : space;
        return nullptr;
    };
    Space* transactionLogs = registered(getTransactionLogSpace());
    if (transactionLogs) {
        if (m_metaspace && m_metaspace->isSystemSiteRouter()) XQ_RETURN_IF_ERROR(clearRouterOf(transactionLogs));
        XQ_LOG(m_logModule, Core::LogDefs::FINEST, "leaving $transaction_logs space ");
        XQ_RETURN_IF_ERROR(leaveAndStop(transactionLogs));
    }
    XQ_RETURN_IF_ERROR(pass(PASS_ROUTER, "leaving router space ", none));

    Space* listeners = registered(getListenerSpace());
    Space* advisory = registered(getAdvisorySpace());
    Space* systemStats = registered(getSystemSpace("$sys_stats").get());
    Space* spaceStats = registered(m_spaceStatsSpace.get());
    Space* queryStats = registered(getSystemSpace("$query_stats").get());
    Space* clientStats = registered(m_clientStatsSpace.get());
    Space* const lastOnes[] = {getListenerSpace(), getAdvisorySpace(), getSystemSpace("$sys_stats").get(),
                               m_spaceStatsSpace.get(), getSystemSpace("$query_stats").get(),
                               m_clientStatsSpace.get(), getTransactionLogSpace()};
    XQ_RETURN_IF_ERROR(pass(PASS_SYSTEM, "leaving system space ", [&lastOnes](Space* space) {
        for (Space* last : lastOnes)
            if (last == space) return true;
        return false;
    }));

    if (listeners) {
        XQ_LOG(m_logModule, Core::LogDefs::FINEST, "leaving $listener space ");
        XQ_RETURN_IF_ERROR(leaveAndStop(listeners));
    }
    if (advisory) {
        XQ_LOG(m_logModule, Core::LogDefs::FINEST, "leaving $advisory space ");
        XQ_RETURN_IF_ERROR(spaceStep(advisory, STEP_FORCE_TO_LEECH));
        XQ_RETURN_IF_ERROR(spaceStep(advisory, STEP_FORCE_LEAVE));
        if (AdvisoryManager* advisories = m_metaspace ? m_metaspace->getAdvisoryManager() : nullptr)
            advisories->setAdvisorySpace(nullptr);
        XQ_RETURN_IF_ERROR(spaceStep(advisory, STEP_STOP));
    }
    const struct {
        Space* space;
        const char* text;
    } finals[] = {{systemStats, "leaving $sys_stats space "},
                  {spaceStats, "leaving $space_stats space "},
                  {queryStats, "leaving $query_stats space "},
                  {clientStats, "leaving $client_stats space "}};
    for (const auto& f : finals) {
        if (!f.space) continue;
        XQ_LOG(m_logModule, Core::LogDefs::FINEST, f.text);
        XQ_RETURN_IF_ERROR(leaveAndStop(f.space));
    }

    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "left all spaces");
    forgetAllSpaces(false);
    return nullptr;
}

void SpaceManager::forgetAllSpaces(bool endReset) {
    {
        Core::LockGuard guard(m_spacesLock.get());
        m_spaces->clear();
    }
    // Only now, with no old space left to find, may a write that waits on
    // the reset go on.
    if (endReset && m_spaceStateSpace) m_spaceStateSpace->setResetting(false);
    clearSystemSpaces();
    m_systemSpacesCreated = false;
}
