#include "common/space/router/Router.h"

#include "common/space/main/SpaceErrors.h"

Router::~Router() = default;

Core::Ref<Core::Exception> Router::initialize(SpaceComponents*, Space* space, RouterSpace* routerSpace) {
    m_space = space;
    m_routerSpace = routerSpace;
    return nullptr;
}

Core::Ref<Core::Exception> Router::start() { return nullptr; }

Core::Ref<Core::Exception> Router::open() {
    m_open.store(true);
    return nullptr;
}

Core::Ref<Core::Exception> Router::close() {
    m_open.store(false);
    return nullptr;
}

Core::Ref<Core::Exception> Router::stop() { return nullptr; }

Core::Ref<Core::Exception> Router::routePut(PutUpdate*, Core::Object*) {
    return XQ_ERROR(SpaceErrors::METHOD_NOT_SUPPORTED, "the router routes no writes");
}

Core::Ref<Core::Exception> Router::routeTake(TakeUpdate*, Core::Object*) {
    return XQ_ERROR(SpaceErrors::METHOD_NOT_SUPPORTED, "the router routes no writes");
}

Core::Ref<Core::Exception> Router::routeTransaction(TransactionLog*, Core::Object*, bool, bool) {
    return XQ_ERROR(SpaceErrors::METHOD_NOT_SUPPORTED, "the router routes no log records");
}
