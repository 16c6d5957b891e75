#include "common/space/router/RouterSpace.h"

#include "common/space/main/SpaceErrors.h"
#include "common/space/router/RouterSpaceActor.h"
#include "core/lang/CoreErrors.h"
#include "common/space/main/SpaceStateManager.h"

RouterSpace::RouterSpace() : m_accompanied(nullptr) {}

RouterSpace::RouterSpace(Space* accompanied) : m_accompanied(accompanied) { serve(m_components.get(), accompanied); }

RouterSpace::~RouterSpace() = default;

Core::Ref<SpaceActor> RouterSpace::createSpaceActor() {
    return Core::Ref<SpaceActor>(new RouterSpaceActor(this));
}

Core::Ref<Core::Exception> RouterSpace::setRouter(Core::Map* map) { return postToActor(map, 0, "setRouter"); }

Core::Ref<Core::Exception> RouterSpace::clearRouter(Core::Map* map) {
    return postToActor(map, 0, "clearRouter");
}

Core::Ref<Core::Exception> RouterSpace::attachRouter(Router* router) {
    if (!router) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no router");
    {
        std::lock_guard<std::mutex> guard(m_routerLock);
        if (m_router) return XQ_ERROR(SpaceErrors::ROUTER_ALREADY_ATTACHED, Core::StringValue());
    }
    XQ_RETURN_IF_ERROR(router->start());
    Core::Ref<Core::Exception> err = router->open();
    if (err) {
        (void)router->stop();
        return XQ_TRACE(err);
    }
    std::lock_guard<std::mutex> guard(m_routerLock);
    m_router = Core::Ref<Router>::share(router);
    return nullptr;
}

Core::Ref<Core::Exception> RouterSpace::detachRouter(Router* router) {
    Core::Ref<Router> kept;
    {
        std::lock_guard<std::mutex> guard(m_routerLock);
        if (!m_router) return XQ_ERROR(SpaceErrors::ROUTER_NOT_ATTACHED, Core::StringValue());
        // A clear that names no router, or another one, is refused: the
        // attached router goes on running until it is named.
        if (!router) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no router to clear");
        if (router != m_router.get()) return XQ_ERROR(SpaceErrors::ROUTER_NOT_ATTACHED, "not the attached router");
        kept = m_router;
        m_router = nullptr;
    }
    Core::Ref<Core::Exception> err = kept->close();
    Core::Ref<Core::Exception> stopped = kept->stop();
    if (err) return XQ_TRACE(err);
    if (stopped) return XQ_TRACE(stopped);
    return nullptr;
}

Core::Ref<Router> RouterSpace::getRouter() const {
    std::lock_guard<std::mutex> guard(m_routerLock);
    return m_router;
}

Core::Ref<Core::Exception> RouterSpace::routePutAsync(PutUpdate* update, Core::Object* cookie) {
    Core::Ref<Router> router = getRouter();
    if (!router) return XQ_ERROR(SpaceErrors::ROUTER_NOT_ATTACHED, "no router is attached");
    XQ_RETURN_IF_ERROR(router->routePut(update, cookie));
    return nullptr;
}

Core::Ref<Core::Exception> RouterSpace::routeTakeAsync(TakeUpdate* update, Core::Object* cookie) {
    Core::Ref<Router> router = getRouter();
    if (!router) return XQ_ERROR(SpaceErrors::ROUTER_NOT_ATTACHED, "no router is attached");
    XQ_RETURN_IF_ERROR(router->routeTake(update, cookie));
    return nullptr;
}

Core::Ref<Core::Exception> RouterSpace::routeTransactionAsync(TransactionLog* record, Core::Object* cookie,
                                                          bool replaced, bool undoOnFailure) {
    Core::Ref<Router> router = getRouter();
    if (!router) return XQ_ERROR(SpaceErrors::ROUTER_NOT_ATTACHED, "no router is attached");
    XQ_RETURN_IF_ERROR(router->routeTransaction(record, cookie, replaced, undoOnFailure));
    return nullptr;
}
