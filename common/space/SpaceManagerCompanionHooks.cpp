// The space manager's companion hooks for user spaces, and the least form
// of its remote-client count: no remote client keeps a record of the spaces
// it uses yet.
#include "common/space/SpaceManager.h"

#include "common/space/main/SpaceDef.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/persister/PersisterSpace.h"
#include "common/space/router/RouterSpace.h"

// The persister companion first, then the router companion. A persisted or
// routed space never runs without its companion: the first failure fails
// the join, whose undo finds what was made by name.
Core::Ref<Core::Exception> SpaceManager::createCompanions(Space* space) {
    Core::Ref<FullSpaceDef> def = space ? space->getFullSpaceDef() : Core::Ref<FullSpaceDef>();
    SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
    if (!spaceDef) return nullptr;
    if (spaceDef->getPersistenceType() != SpaceDef::NO_PERSISTENCE) XQ_RETURN_IF_ERROR(createPersisterSpace(space));
    if (spaceDef->isRouted()) XQ_RETURN_IF_ERROR(createRouterSpace(space, SpaceDef::DISTRIBUTED));
    return nullptr;
}

// The clear names the object the companion holds, so the companion lets it
// go; with none there, nothing is attached and no exchange is needed.
Core::Ref<Core::Exception> SpaceManager::detachPersister(Space* space) {
    if (!space) return XQ_ERROR(SpaceErrors::PERSISTER_NOT_ATTACHED, Core::StringValue());
    Core::Ref<Space> found = getSpace(Core::StringValue("$p.") + space->getSpaceName());
    auto* companion = dynamic_cast<PersisterSpace*>(found.get());
    Core::Ref<Persister> persister = companion ? companion->getPersister() : Core::Ref<Persister>();
    if (!persister) return XQ_ERROR(SpaceErrors::PERSISTER_NOT_ATTACHED, Core::StringValue());
    XQ_RETURN_IF_ERROR(space->clearPersister(persister.get()));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::detachRouter(Space* space) {
    if (!space) return XQ_ERROR(SpaceErrors::ROUTER_NOT_ATTACHED, Core::StringValue());
    Core::Ref<Space> found = getSpace(Core::StringValue("$r.") + space->getSpaceName());
    auto* companion = dynamic_cast<RouterSpace*>(found.get());
    Core::Ref<Router> router = companion ? companion->getRouter() : Core::Ref<Router>();
    if (!router) return XQ_ERROR(SpaceErrors::ROUTER_NOT_ATTACHED, Core::StringValue());
    XQ_RETURN_IF_ERROR(space->clearRouter(router.get()));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::countSpaceClients(uint64_t& count, const QueryNode*) {
    count = 0;
    return nullptr;
}
