// Attaching and detaching a space's router and persister: a blocking
// exchange between the caller, the space's actor and the companion
// space's actor.

#include "common/space/SpaceManager.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/SpaceStateManager.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/persister/Persister.h"
#include "common/space/router/Router.h"
#include "core/collection/TreeMap.h"
#include "core/concurrency/Semaphore.h"
#include "core/system/Log.h"
#include "core/system/MethodWatch.h"

namespace {

const char* const START_LINE = "start\n----------------------------------------";
const char* const END_LINE = "end\n----------------------------------------";

}  // namespace

Core::Ref<Core::Exception> Space::exchangeAttachment(const char* operation, const char* name, const char* key,
                                                     Core::Object* object) {
    Core::MethodWatch watch(m_logModule, operation, Core::LogDefs::INFO);
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, START_LINE);
    Core::LockGuard guard(m_spaceLock.get());
    SpaceManager* manager = m_components ? m_components->m_spaceManager.get() : nullptr;
    Core::Ref<Space> registered = manager ? manager->getSpace(m_name) : Core::Ref<Space>();
    if (registered.get() != this) {
        Core::Ref<Core::Exception> err = XQ_ERROR(SpaceErrors::PEER_INVALID, Core::StringValue());
        err->trace(XQ_FILE, __LINE__, operation);
        return err;
    }
    // The exchange runs on the space's actor: waiting on it there would
    // never end.
    XQ_RETURN_IF_ERROR(checkNotOnActor(operation));
    Core::Ref<Core::Semaphore> signal(new Core::Semaphore());
    Core::Ref<Core::Map> map(new Core::TreeMap());
    map->insert(Core::Value("name"), Core::Value(name));
    map->insert(Core::Value(key), Core::Value(object));
    map->insert(Core::Value("signal"), Core::Value(signal.get()));
    XQ_RETURN_IF_ERROR(postToActor(map.get(), 2, operation));
    // Every road of the exchange gives the semaphore, so no time limit.
    Core::Ref<Core::Exception> ignored = signal->take(-1);
    const Core::Value* response = map->getValue(Core::Value("response"));
    Core::Object* answer = response ? response->getObject() : nullptr;
    if (!answer) {
        Core::Ref<Core::Exception> err = XQ_ERROR(SpaceErrors::NO_RSP, Core::StringValue());
        err->trace(XQ_FILE, __LINE__, operation);
        return err;
    }
    auto* nack = dynamic_cast<SpaceNack*>(answer);
    if (nack && nack->getException()) {
        Core::Ref<Core::Exception> err = nack->getException()->copy();
        if (!err->isNoTrace()) err->trace(XQ_FILE, __LINE__, operation);
        return err;
    }
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, END_LINE);
    return nullptr;
}

Core::Ref<Core::Exception> Space::setRouter(Router* router) {
    return exchangeAttachment("setRouter", "space.set_router", "router", router);
}

Core::Ref<Core::Exception> Space::clearRouter(Router* router) {
    return exchangeAttachment("clearRouter", "space.clear_router", "router", router);
}

Core::Ref<Core::Exception> Space::setPersister(Persister* persister) {
    return exchangeAttachment("setPersister", "space.set_persister", "persister", persister);
}

Core::Ref<Core::Exception> Space::clearPersister(Persister* persister) {
    return exchangeAttachment("clearPersister", "space.clear_persister", "persister", persister);
}

void Space::serve(SpaceComponents* companion, Space* served) {
    SpaceComponents* c = served ? served->getComponents() : nullptr;
    if (!companion || !c) return;
    companion->m_servedSpaceDef = c->m_spaceDef;
    companion->m_servedStateManager = Core::Ref<SpaceStateManager>::share(c->m_stateManager);
}
