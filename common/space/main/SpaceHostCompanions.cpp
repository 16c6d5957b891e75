#include "common/space/main/NodeManager.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/SpaceHost.h"
#include "common/space/persister/Persister.h"
#include "common/space/persister/PersisterSpace.h"
#include "common/space/router/Router.h"
#include "common/space/router/RouterSpace.h"
#include "core/lang/CoreErrors.h"

namespace {

template <class T>
T* argOf(const Core::Map* map, const char* key) {
    const Core::Value* value = map ? map->getValue(Core::Value(key)) : nullptr;
    return value ? dynamic_cast<T*>(value->getObject()) : nullptr;
}

Core::Ref<Core::Exception> noNodeManager() {
    return XQ_ERROR(Core::CoreErrors::OBJECT_NOT_INITIALIZED, "no node manager");
}

}  // namespace

Core::Ref<Core::Exception> SpaceHost::setRouter(Core::Map* request) {
    SpaceComponents* c = m_components;
    RouterSpace* routerSpace = c->m_routerSpace.get();
    if (!routerSpace) return XQ_ERROR(SpaceErrors::SPACE_NOT_ROUTED, Core::StringValue());
    if (!c->m_nodeManager) return noNodeManager();
    if (c->m_nodeManager->getRouter()) return XQ_ERROR(SpaceErrors::ROUTER_ALREADY_ATTACHED, Core::StringValue());
    auto* router = argOf<Router>(request, "router");
    if (!router) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, Core::StringValue());
    XQ_RETURN_IF_ERROR(router->initialize(c, c->m_space, routerSpace));
    // Recorded only when the companion acknowledges.
    XQ_RETURN_IF_ERROR(routerSpace->setRouter(request));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceHost::clearRouter(Core::Map* request) {
    SpaceComponents* c = m_components;
    if (!c->m_nodeManager || !c->m_nodeManager->getRouter())
        return XQ_ERROR(SpaceErrors::ROUTER_NOT_ATTACHED, Core::StringValue());
    RouterSpace* routerSpace = c->m_routerSpace.get();
    if (!routerSpace) return XQ_ERROR(SpaceErrors::SPACE_NOT_ROUTED, Core::StringValue());
    // A member that cannot stop seeding keeps its router.
    XQ_RETURN_IF_ERROR(routerSpace->toLeech());
    c->m_nodeManager->setRouter(nullptr);
    XQ_RETURN_IF_ERROR(routerSpace->clearRouter(request));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceHost::setPersister(Core::Map* request) {
    SpaceComponents* c = m_components;
    PersisterSpace* persisterSpace = c->m_persisterSpace.get();
    if (!persisterSpace) return XQ_ERROR(SpaceErrors::SPACE_NOT_PERSISTED, Core::StringValue());
    if (!c->m_nodeManager) return noNodeManager();
    if (c->m_nodeManager->getPersister())
        return XQ_ERROR(SpaceErrors::PERSISTER_ALREADY_ATTACHED, Core::StringValue());
    auto* persister = argOf<Persister>(request, "persister");
    if (!persister) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, Core::StringValue());
    XQ_RETURN_IF_ERROR(persister->initialize(c, c->m_space));
    XQ_RETURN_IF_ERROR(persisterSpace->setPersister(request));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceHost::clearPersister(Core::Map* request) {
    SpaceComponents* c = m_components;
    if (!c->m_nodeManager || !c->m_nodeManager->getPersister())
        return XQ_ERROR(SpaceErrors::PERSISTER_NOT_ATTACHED, Core::StringValue());
    PersisterSpace* persisterSpace = c->m_persisterSpace.get();
    if (!persisterSpace) return XQ_ERROR(SpaceErrors::SPACE_NOT_PERSISTED, Core::StringValue());
    XQ_RETURN_IF_ERROR(persisterSpace->toLeech());
    c->m_nodeManager->setPersister(nullptr);
    XQ_RETURN_IF_ERROR(persisterSpace->clearPersister(request));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceHost::installRouter(Core::Object* object) {
    SpaceComponents* c = m_components;
    auto* router = dynamic_cast<Router*>(object);
    if (!router) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, Core::StringValue());
    if (!c->m_nodeManager) return noNodeManager();
    RouterSpace* routerSpace = c->m_routerSpace.get();
    if (!routerSpace) return XQ_ERROR(SpaceErrors::SPACE_NOT_ROUTED, Core::StringValue());
    c->m_nodeManager->setRouter(router);
    Core::Ref<Core::Exception> err = routerSpace->toSeeder();
    if (err) {
        c->m_nodeManager->setRouter(nullptr);
        return XQ_TRACE(err);
    }
    return nullptr;
}

Core::Ref<Core::Exception> SpaceHost::installPersister(Core::Object* object) {
    SpaceComponents* c = m_components;
    auto* persister = dynamic_cast<Persister*>(object);
    if (!persister) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, Core::StringValue());
    if (!c->m_nodeManager) return noNodeManager();
    PersisterSpace* persisterSpace = c->m_persisterSpace.get();
    if (!persisterSpace) return XQ_ERROR(SpaceErrors::SPACE_NOT_PERSISTED, Core::StringValue());
    c->m_nodeManager->setPersister(persister);
    Core::Ref<Core::Exception> err = persisterSpace->toSeeder();
    if (err) {
        c->m_nodeManager->setPersister(nullptr);
        return XQ_TRACE(err);
    }
    return nullptr;
}

RouterSpace* SpaceHost::getRouterSpace() const { return m_components ? m_components->m_routerSpace.get() : nullptr; }
