#include "common/space/router/RouterSpaceActor.h"

#include "common/space/router/Router.h"
#include "common/space/router/RouterSpace.h"
#include "core/lang/String.h"

RouterSpaceActor::RouterSpaceActor(RouterSpace* space) : m_routerSpace(space) {}

RouterSpaceActor::~RouterSpaceActor() = default;

Core::Ref<Core::Exception> RouterSpaceActor::processMap(Core::Map* map, Core::Connection* connection) {
    const Core::Value* nameValue = map ? map->getValue(Core::Value("name")) : nullptr;
    const Core::String* name = nameValue ? nameValue->getString() : nullptr;
    const bool set = name && std::string(name->c_str()) == "space.set_router";
    const bool clear = name && std::string(name->c_str()) == "space.clear_router";
    if (!set && !clear) return SpaceActor::processMap(map, connection);
    const Core::Value* routerValue = map->getValue(Core::Value("router"));
    auto* router = routerValue ? dynamic_cast<Router*>(routerValue->getObject()) : nullptr;
    // Every outcome is answered, so the caller blocked on the exchange
    // always returns.
    Core::Ref<Core::Exception> outcome = set ? m_routerSpace->attachRouter(router) : m_routerSpace->detachRouter(router);
    XQ_RETURN_IF_ERROR(answerHandler(map, set ? "space.set_router_reply" : "space.clear_router_reply", outcome.get()));
    return nullptr;
}
