#include "common/gmp/PendingHandlers.h"

Core::Ref<Core::Exception> PendingHandlers::note(const Core::StringValue& name) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_names.push_back(name.str());
    return nullptr;
}

std::vector<std::string> PendingHandlers::names() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_names;
}
