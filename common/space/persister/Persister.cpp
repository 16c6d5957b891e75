#include "common/space/persister/Persister.h"

Persister::~Persister() = default;

Core::Ref<Core::Exception> Persister::handleLoad(Core::ObjectHandler*) { return Core::Ref<Core::Exception>(); }

Core::Ref<Core::Exception> Persister::initialize(SpaceComponents*, Space* space) {
    m_space = space;
    return nullptr;
}

Core::Ref<Core::Exception> Persister::open() {
    m_open = true;
    return nullptr;
}

Core::Ref<Core::Exception> Persister::close() {
    m_open = false;
    return nullptr;
}

Core::Ref<Core::Exception> Persister::reset() {
    m_isLoading = false;
    m_isLoadFailed = false;
    return nullptr;
}
