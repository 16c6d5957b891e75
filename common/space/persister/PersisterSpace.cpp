#include "common/space/persister/PersisterSpace.h"

PersisterSpace::~PersisterSpace() = default;

Core::Ref<Core::Exception> PersisterSpace::setCurrentViewInfo(Core::Map* info) {
    m_currentViewInfo = Core::Ref<Core::Map>::share(info);
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> PersisterSpace::abortLoad() { return Core::Ref<Core::Exception>(); }
