// The space manager's reset of every space when the membership layer
// resets the member, and the suspension and resumption of spaces.
#include "common/space/SpaceManager.h"

#include "common/gmp/Gmp.h"
#include "common/space/main/SpaceActor.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/SpaceStateManager.h"
#include "common/space/system/MemberSpace.h"
#include "common/space/system/SpaceDefSpace.h"
#include "common/space/system/SpaceStateSpace.h"
#include "core/collection/HashMap.h"
#include "core/collection/TreeMap.h"
#include "core/concurrency/Lock.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

namespace {

SpaceStateManager* stateManagerOf(Space* space) {
    SpaceComponents* c = space ? space->getComponents() : nullptr;
    return c ? c->m_stateManager : nullptr;
}

}  // namespace

Core::Ref<Core::Exception> SpaceManager::resetOne(Space* space) { return space->reset(); }

Core::Ref<Core::Exception> SpaceManager::reset(Space* space) {
    if (!space) {
        m_isResetting = false;
        return XQ_ERROR(SpaceErrors::SPACE_NOT_FOUND, "reset failed");
    }
    Core::Ref<Core::Exception> err = resetOne(space);
    if (err) {
        m_isResetting = false;
        if (!err->isNoTrace()) XQ_TRACE(err);
    }
    return err;
}

Core::Ref<Core::Exception> SpaceManager::resetSpaces() {
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "resetting spaces");
    if (m_gmp) {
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
    m_isResetting = true;
    if (m_spaceStateSpace) m_spaceStateSpace->setResetting(true);

    // The spaces are reset from a copy of the registry: a reset waits on
    // the space's actor, which must never find the registry locked.
    const std::vector<Core::Ref<Space>> spaces = copySpaces();
    Core::Ref<Core::Exception> first;
    auto note = [&first](Core::Ref<Core::Exception> err) {
        if (err && !first) first = err;
    };
    for (const Core::Ref<Space>& space : spaces) {
        if (!space) {
            note(XQ_ERROR(Core::CoreErrors::NULL_OBJECT, Core::StringValue()));
            continue;
        }
        XQ_LOG(m_logModule, Core::LogDefs::FINEST, "stopping listeners for space " << space->getSpaceName());
        if (SpaceActor* actor = space->getSpaceActor()) {
            Core::Ref<Core::HashMap> signal(new Core::HashMap());
            signal->insert(Core::Value("name"), Core::Value("space.detach_all_listeners"));
            Core::Ref<Core::Exception> ignored = actor->handleObject(signal.get(), 0);
        }
    }
    enum Pass { USER, PERSISTER, ROUTER, SYSTEM };
    // A system space named "$r..." or "$p..." (as "$remote_client") is
    // still a system space.
    auto passOf = [](Space* space) {
        if (space->isSystemSpace()) return SYSTEM;
        if (Space::isPersisterSpaceName(space->getSpaceName())) return PERSISTER;
        if (Space::isRouterSpaceName(space->getSpaceName())) return ROUTER;
        return USER;
    };
    const char* lastOnes[][2] = {{"$listeners", "leaving $listener space "},
                                 {"$advisory", "leaving $advisory space "},
                                 {"$client_stats", "leaving $client_stats space "},
                                 {"$space_stats", "leaving $space_stats space "},
                                 {"$query_stats", "leaving $query_stats space "},
                                 {"$sys_stats", "leaving $sys_stats space "}};
    auto isLastOne = [&lastOnes](Space* space) {
        for (const auto& last : lastOnes)
            if (space->getSpaceName() == Core::StringValue(last[0])) return true;
        return false;
    };
    const char* passText[] = {"leaving user space ", "leaving persister space ", "leaving router space ",
                              "leaving system space "};
    for (Pass pass : {USER, PERSISTER, ROUTER, SYSTEM}) {
        for (const Core::Ref<Space>& space : spaces) {
            if (!space || passOf(space.get()) != pass) continue;
            if (pass == SYSTEM && isLastOne(space.get())) continue;
            XQ_LOG(m_logModule, Core::LogDefs::FINEST, passText[pass] << space->getSpaceName());
            note(reset(space.get()));
            m_isResetting = true;
        }
    }
    for (const auto& last : lastOnes) {
        for (const Core::Ref<Space>& space : spaces) {
            if (!space || space->getSpaceName() != Core::StringValue(last[0])) continue;
            XQ_LOG(m_logModule, Core::LogDefs::FINEST, last[1]);
            note(reset(space.get()));
            m_isResetting = true;
        }
    }

    // Whatever failed, nothing of the old spaces stays reachable: the
    // rejoin must never meet an old actor under a space's name.
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "reset all spaces");
    {
        Core::LockGuard guard(m_spacesLock.get());
        m_spaces->clear();
    }
    if (m_spaceStateSpace) m_spaceStateSpace->setResetting(false);
    clearSystemSpaces();
    m_systemSpacesCreated = false;
    m_isResetting = false;
    if (first && !first->isNoTrace()) XQ_TRACE(first);
    return first;
}

Core::Ref<Core::Exception> SpaceManager::suspendSpaces() {
    const std::vector<Core::Ref<Space>> spaces = copySpaces();
    for (const Core::Ref<Space>& space : spaces) {
        if (!space) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, Core::StringValue());
        SpaceStateManager* state = stateManagerOf(space.get());
        // Spaces without a state record are never "ready": they are left
        // out of the check as the suspension leaves them alone.
        if (!state || !space->hasSpaceState()) continue;
        if (state->getState() != SpaceState::ready)
            return XQ_ERROR(SpaceErrors::INVALID_SPACE_STATE, "Space not in READY state");
    }
    for (const Core::Ref<Space>& space : spaces)
        if (SpaceStateManager* state = stateManagerOf(space.get()))
            Core::Ref<Core::Exception> ignored = state->suspendSpace();
    return nullptr;
}

void SpaceManager::resumeSpaces() {
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "Calling spacemanager::resumespaces");
    for (const Core::Ref<Space>& space : copySpaces())
        if (SpaceStateManager* state = stateManagerOf(space.get()))
            Core::Ref<Core::Exception> ignored = state->resumeSpace();
}

Core::Ref<Core::Exception> SpaceManager::resetSpace(const Core::StringValue& name) {
    XQ_RETURN_IF_ERROR(checkSystemSpaces());
    Core::Ref<FullSpaceDef> def;
    XQ_RETURN_IF_ERROR(getSpaceDefSpace()->getSpaceDef(def, name));
    if (!def) return XQ_ERROR(SpaceErrors::SPACE_DEF_NOT_FOUND, "space_name=" + name.str());
    XQ_LOG(m_logModule, Core::LogDefs::FINE, "clearing space state for " << name);
    if (m_spaceStateSpace) XQ_RETURN_IF_ERROR(m_spaceStateSpace->clearSpaceState(name, def.get()));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::resumeSpace(const Core::StringValue& name) {
    XQ_RETURN_IF_ERROR(checkSystemSpaces());
    Core::Ref<Space> space = getSpace(name);
    SpaceStateManager* state = stateManagerOf(space.get());
    if (!state) return XQ_ERROR(SpaceErrors::SPACE_NOT_FOUND, "space_name=" + name.str());
    XQ_RETURN_IF_ERROR(state->resumeSpace());
    return nullptr;
}
