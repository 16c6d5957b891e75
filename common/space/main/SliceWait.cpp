#include "common/space/main/SliceWait.h"

#include <ostream>
#include <string>

#include "common/space/main/SliceHandler.h"

SliceWait::SliceWait(SliceHandler* handler, Core::ResourceId* id)
    : m_handler(Core::Ref<SliceHandler>::share(handler)), m_id(Core::Ref<Core::ResourceId>::share(id)) {}

SliceWait::~SliceWait() = default;

Core::Ref<Core::Exception> SliceWait::settle() {
    if (m_settled || !m_handler) return nullptr;
    m_settled = true;
    // The handler may end here; it lives while this call holds it.
    Core::Ref<SliceHandler> handler = m_handler;
    m_handler = nullptr;
    return handler->writeSettled();
}

Core::Ref<StoreRequest> SliceWait::cloneRequest() const {
    return Core::Ref<StoreRequest>::share(const_cast<SliceWait*>(this));
}

void SliceWait::streamOut(std::ostream& out, Core::Format, int indent) const {
    out << std::string(indent > 0 ? static_cast<size_t>(indent) : 0, '\t') << "<SliceWait> ";
    if (m_id) m_id->streamOut(out, Core::FORMAT_COMPACT, 0);
    out << " </SliceWait>";
}
