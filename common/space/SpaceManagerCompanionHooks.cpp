// Least forms of the space manager's companion and remote-client hooks:
// no persister or router companion is made yet, so a definition that asks
// for one cannot be joined, and there is never one to detach; no remote
// client keeps a record of the spaces it uses yet.
#include "common/space/SpaceManager.h"

#include "common/metaspace/MetaspaceErrors.h"
#include "common/space/main/SpaceDef.h"

Core::Ref<Core::Exception> SpaceManager::createCompanions(Space* space) {
    Core::Ref<FullSpaceDef> def = space ? space->getFullSpaceDef() : Core::Ref<FullSpaceDef>();
    SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
    if (spaceDef && spaceDef->getPersistenceType() != SpaceDef::NO_PERSISTENCE)
        return XQ_ERROR(MetaspaceErrors::REQ_NOT_SUPPORTED,
                        "persister companion for space " + spaceDef->getSpaceName().str());
    if (spaceDef && spaceDef->isRouted())
        return XQ_ERROR(MetaspaceErrors::REQ_NOT_SUPPORTED,
                        "router companion for space " + spaceDef->getSpaceName().str());
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::detachPersister(Space*) { return nullptr; }

Core::Ref<Core::Exception> SpaceManager::detachRouter(Space*) { return nullptr; }

Core::Ref<Core::Exception> SpaceManager::countSpaceClients(uint64_t& count, const QueryNode*) {
    count = 0;
    return nullptr;
}
