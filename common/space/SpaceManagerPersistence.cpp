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
// one space, allSpaces says whether a walk visits "$" names too. Each
// clean-up waits for its persister, so the walk runs over a copy of the
// registry, never holding its lock meanwhile.
template <typename CopySpaces>
static Core::Ref<Core::Exception> runPersistenceRequest(
    SpaceManager* manager, Core::Map* request, const char* nullMessage, bool allSpaces,
    Core::Ref<Core::Exception> (SpaceManager::*perSpace)(Core::Map*, const Core::StringValue&, Space*),
    CopySpaces copySpaces) {
    XQ_RETURN_IF_ERROR(manager->checkSystemSpaces());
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
    const std::vector<Core::Ref<Space>> spaces = copySpaces();
    for (const Core::Ref<Space>& space : spaces) {
        if (!space) continue;
        if (!allSpaces && Space::isSystemSpaceName(space->getSpaceName())) continue;
        Core::Ref<Core::Exception> ignored = (manager->*perSpace)(results, space->getSpaceName(), space.get());
    }
    return nullptr;
}

// Suspending and resuming differ only in the space's own step and in the
// outcome recorded for a space that does not persist shared-nothing.
static void switchPersistence(SpaceManager* manager, Core::Map* results, const Core::StringValue& name,
                              Space* space, Core::Ref<Core::Exception> (Space::*step)(),
                              const Core::StringValue& notSupported) {
    Core::Ref<Space> held = space ? Core::Ref<Space>::share(space) : manager->getSpace(name);
    bool hasDef = false;
    const bool sharedNothing = held && isSharedNothing(held.get(), hasDef);
    if (!held || !hasDef) {
        record(results, name, SpaceErrors::SPACE_NOT_FOUND);
    } else if (sharedNothing) {
        record(results, name, outcomeOf((held.get()->*step)()));
    } else {
        record(results, name, notSupported);
    }
}

Core::Ref<Core::Exception> SpaceManager::suspendPersistence(Core::Map* request) {
    return runPersistenceRequest(this, request, "null args for suspend", false, &SpaceManager::suspendPersistence,
                                 [this] { return copySpaces(); });
}

Core::Ref<Core::Exception> SpaceManager::resumePersistence(Core::Map* request) {
    return runPersistenceRequest(this, request, "null args for resume", false, &SpaceManager::resumePersistence,
                                 [this] { return copySpaces(); });
}

Core::Ref<Core::Exception> SpaceManager::cleanupDatastore(Core::Map* request) {
    return runPersistenceRequest(this, request, "null args for cleanup", true, &SpaceManager::cleanupDatastore,
                                 [this] { return copySpaces(); });
}

Core::Ref<Core::Exception> SpaceManager::suspendPersistence(Core::Map* results, const Core::StringValue& name,
                                                            Space* space) {
    switchPersistence(this, results, name, space, &Space::suspendPersistence, SpaceErrors::SUSPEND_NOT_SUPPORTED);
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::resumePersistence(Core::Map* results, const Core::StringValue& name,
                                                           Space* space) {
    switchPersistence(this, results, name, space, &Space::resumePersistence, SpaceErrors::RESUME_NOT_SUPPORTED);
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
