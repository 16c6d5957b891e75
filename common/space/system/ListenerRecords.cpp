#include "common/space/system/ListenerRecords.h"

#include "core/lang/CoreErrors.h"

ListenerRecords::ListenerRecords() = default;
ListenerRecords::~ListenerRecords() = default;

ListenerRecords::Key ListenerRecords::keyOf(const Core::ResourceId* id) {
    return Key(id->getId().toString().str(), id->getNumber());
}

Core::Ref<Core::Exception> ListenerRecords::putListenerDef(ListenerDef* def) {
    if (!def || !def->getListenerId())
        return XQ_ERROR(Core::CoreErrors::INVALID_ARG, "a listener record needs a listener id");
    std::lock_guard<std::mutex> guard(m_lock);
    m_records[keyOf(def->getListenerId())] = Core::Ref<ListenerDef>::share(def);
    if (m_listener) m_listener->post(SystemSpaceListener::PUT, def, nullptr);
    return nullptr;
}

Core::Ref<Core::Exception> ListenerRecords::takeListenerDef(Core::Ref<ListenerDef>& out, Core::ResourceId* listenerId) {
    out = nullptr;
    if (!listenerId) return XQ_ERROR(Core::CoreErrors::INVALID_ARG, "no listener id");
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_records.find(keyOf(listenerId));
    if (it == m_records.end()) return nullptr;
    out = it->second;
    m_records.erase(it);
    if (m_listener) m_listener->post(SystemSpaceListener::TAKE, out.get(), nullptr);
    return nullptr;
}

void ListenerRecords::setListener(SystemSpaceListener* listener) {
    Core::Ref<SystemSpaceListener> old;
    std::lock_guard<std::mutex> guard(m_lock);
    old = m_listener;  // released after the lock
    m_listener = Core::Ref<SystemSpaceListener>::share(listener);
}

size_t ListenerRecords::size() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_records.size();
}

bool ListenerRecords::contains(const Core::ResourceId* listenerId) const {
    if (!listenerId) return false;
    std::lock_guard<std::mutex> guard(m_lock);
    return m_records.count(keyOf(listenerId)) != 0;
}
