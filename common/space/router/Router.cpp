#include "common/space/router/Router.h"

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
