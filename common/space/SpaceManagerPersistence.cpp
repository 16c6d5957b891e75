// Persistence administration: suspending and resuming the persistence of
// shared-nothing spaces and cleaning up their data stores, for one named
// space or every eligible space of this member, each outcome recorded by
// space name in the request's result map.

#include "common/space/SpaceManager.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/persister/PersisterSpace.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

namespace {

void record(Core::Map* results, const Core::StringValue& name, const Core::StringValue& outcome) {
    if (!results) return;
    const Core::Value key = Core::Value::fromString(name);
    results->erase(key);
    results->insert(key, Core::Value::fromString(outcome));
}

Core::StringValue outcomeOf(const Core::Ref<Core::Exception>& err) {
    return err ? err->getLastCause() : Core::StringValue("success");
}

bool isSharedNothing(Space* space, bool& hasDef) {
    Core::Ref<FullSpaceDef> def = space->getFullSpaceDef();
    SpaceDef* settings = def ? def->getSpaceDef() : nullptr;
    hasDef = settings != nullptr;
    return settings && settings->getPersistenceType() == SpaceDef::SHARED_NOTHING;
}

}  // namespace

// The three requests share their checks and their walk; perSpace acts on
// one space, allSpaces says whether a walk visits "$" names too.
static Core::Ref<Core::Exception> runPersistenceRequest(
    SpaceManager* manager, Core::Map* request, const char* nullMessage, bool allSpaces,
    Core::Ref<Core::Exception> (SpaceManager::*perSpace)(Core::Map*, const Core::StringValue&, Space*),
    const std::vector<Core::Ref<Space>>& spaces) {
    if (!request) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, nullMessage);
    const Core::Value* nameValue = static_cast<const Core::Map*>(request)->getValue(Core::Value("space_name"));
    const Core::String* nameText = nameValue ? nameValue->getString() : nullptr;
    const Core::StringValue name(nameText ? nameText->c_str() : "");
    const Core::Value* resultsValue = static_cast<const Core::Map*>(request)->getValue(Core::Value("result_map"));
    auto* results = resultsValue ? dynamic_cast<Core::Map*>(resultsValue->getObject()) : nullptr;
    // Without a result map the request still runs; its outcomes are not
    // recorded anywhere.
    if (!name.isEmpty()) {
        Core::Ref<Core::Exception> ignored = (manager->*perSpace)(results, name, nullptr);
        return nullptr;
    }
    for (const Core::Ref<Space>& space : spaces) {
        if (!space) continue;
        if (!allSpaces && Space::isSystemSpaceName(space->getSpaceName())) continue;
        Core::Ref<Core::Exception> ignored = (manager->*perSpace)(results, space->getSpaceName(), space.get());
    }
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::suspendPersistence(Core::Map* request) {
    XQ_RETURN_IF_ERROR(checkSystemSpaces());
    using PerSpace = Core::Ref<Core::Exception> (SpaceManager::*)(Core::Map*, const Core::StringValue&, Space*);
    XQ_RETURN_IF_ERROR(runPersistenceRequest(this, request, "null args for suspend", false,
                                             static_cast<PerSpace>(&SpaceManager::suspendPersistence),
                                             request ? copySpaces() : std::vector<Core::Ref<Space>>()));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::resumePersistence(Core::Map* request) {
    XQ_RETURN_IF_ERROR(checkSystemSpaces());
    using PerSpace = Core::Ref<Core::Exception> (SpaceManager::*)(Core::Map*, const Core::StringValue&, Space*);
    XQ_RETURN_IF_ERROR(runPersistenceRequest(this, request, "null args for resume", false,
                                             static_cast<PerSpace>(&SpaceManager::resumePersistence),
                                             request ? copySpaces() : std::vector<Core::Ref<Space>>()));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::cleanupDatastore(Core::Map* request) {
    XQ_RETURN_IF_ERROR(checkSystemSpaces());
    // Each clean-up waits for its persister: the walk runs over a copy of
    // the registry, never holding its lock meanwhile.
    using PerSpace = Core::Ref<Core::Exception> (SpaceManager::*)(Core::Map*, const Core::StringValue&, Space*);
    XQ_RETURN_IF_ERROR(runPersistenceRequest(this, request, "null args for cleanup", true,
                                             static_cast<PerSpace>(&SpaceManager::cleanupDatastore),
                                             request ? copySpaces() : std::vector<Core::Ref<Space>>()));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::suspendPersistence(Core::Map* results, const Core::StringValue& name,
                                                            Space* space) {
    Core::Ref<Space> held = space ? Core::Ref<Space>::share(space) : getSpace(name);
    bool hasDef = false;
    const bool sharedNothing = held && isSharedNothing(held.get(), hasDef);
    if (!held || !hasDef) {
        record(results, name, SpaceErrors::SPACE_NOT_FOUND);
    } else if (sharedNothing) {
        record(results, name, outcomeOf(held->suspendPersistence()));
    } else {
        record(results, name, SpaceErrors::SUSPEND_NOT_SUPPORTED);
    }
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::resumePersistence(Core::Map* results, const Core::StringValue& name,
                                                           Space* space) {
    Core::Ref<Space> held = space ? Core::Ref<Space>::share(space) : getSpace(name);
    bool hasDef = false;
    const bool sharedNothing = held && isSharedNothing(held.get(), hasDef);
    if (!held || !hasDef) {
        record(results, name, SpaceErrors::SPACE_NOT_FOUND);
    } else if (sharedNothing) {
        record(results, name, outcomeOf(held->resumePersistence()));
    } else {
        record(results, name, SpaceErrors::RESUME_NOT_SUPPORTED);
    }
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::cleanupDatastore(Core::Map* results, const Core::StringValue& name,
                                                          Space* space) {
    Core::Ref<Space> held = space ? Core::Ref<Space>::share(space) : getSpace(name);
    if (!held) {
        record(results, name, SpaceErrors::SPACE_NOT_FOUND);
        return nullptr;
    }
    bool hasDef = false;
    if (!isSharedNothing(held.get(), hasDef)) return nullptr;
    Core::Ref<Space> companion = getSpace(Core::StringValue("$p.") + name);
    auto* persister = dynamic_cast<PersisterSpace*>(companion.get());
    if (!persister) return nullptr;
    record(results, name, outcomeOf(persister->cleanupDatastore()));
    return nullptr;
}
