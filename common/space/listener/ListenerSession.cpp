#include "common/space/listener/ListenerSession.h"

ListenerSession::ListenerSession(ListenerDef* def) : m_def(Core::Ref<ListenerDef>::share(def)) {}

ListenerSession::~ListenerSession() = default;

Core::Ref<Core::Exception> ListenerSession::initialize(const Core::StringValue& spaceName) {
    m_filter.reset();
    if (!m_def || m_def->getFilter().isEmpty()) return Core::Ref<Core::Exception>();
    Core::Ref<SpaceFilter> filter(new SpaceFilter(m_def->getFilter()));
    if (Core::Ref<Core::Exception> err = filter->initialize(spaceName)) return XQ_TRACE(err);
    m_filter = filter;
    return Core::Ref<Core::Exception>();
}
