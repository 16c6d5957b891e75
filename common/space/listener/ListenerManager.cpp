#include "common/space/listener/ListenerManager.h"

#include <ostream>
#include <string>

#include "core/collection/HashMap.h"
#include "core/concurrency/Semaphore.h"
#include "core/lang/CoreErrors.h"

namespace {

template <class T>
T* argOf(const Core::Map* map, const char* key) {
    const Core::Value* value = map ? map->getValue(Core::Value(key)) : nullptr;
    return value ? dynamic_cast<T*>(value->getObject()) : nullptr;
}

void giveSignal(const Core::Map* map) {
    if (auto* sem = argOf<Core::Semaphore>(map, "signal")) sem->give();
}

}  // namespace

ListenerManager::ListenerManager() : m_detachWaitMs(DEFAULT_DETACH_WAIT_MS) {}

ListenerManager::~ListenerManager() = default;

Core::Ref<Core::Exception> ListenerManager::processAttachListener(Core::Map* signal) {
    auto* handler = argOf<Core::ObjectHandler>(signal, "listener");
    if (!handler) {
        giveSignal(signal);
        return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no listener");
    }
    m_listeners.push_back({Core::Ref<Core::ObjectHandler>::share(handler),
                           Core::Ref<ListenerDef>::share(argOf<ListenerDef>(signal, "listener_def"))});
    giveSignal(signal);
    return nullptr;
}

Core::Ref<Core::Exception> ListenerManager::processDetachListener(Core::Map* signal) {
    auto* handler = argOf<Core::ObjectHandler>(signal, "listener");
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
        if (it->handler.get() != handler) continue;
        m_listeners.erase(it);
        break;
    }
    giveSignal(signal);
    return nullptr;
}

Core::Ref<Core::Exception> ListenerManager::processDetachAllListeners(Core::Map* signal) {
    detachAll();
    giveSignal(signal);
    return nullptr;
}

void ListenerManager::detachAll() {
    std::vector<Attached> listeners;
    listeners.swap(m_listeners);
    for (Attached& listener : listeners) {
        if (!listener.def) continue;
        Core::Ref<Core::Semaphore> done(new Core::Semaphore(0));
        Core::Ref<Core::HashMap> detach(new Core::HashMap());
        detach->insert(Core::Value("name"), Core::Value("detach"));
        detach->insert(Core::Value("signal"), Core::Value(done.get()));
        // A listener that is gone or stuck must not hold the space's stop.
        if (!listener.handler->handleObject(detach.get(), 0)) (void)done->tryTake(m_detachWaitMs);
    }
}

void ListenerManager::streamOut(std::ostream& out, Core::Format, int indent) const {
    out << std::string(static_cast<size_t>(indent > 0 ? indent : 0), '\t') << "<listeners> "
        << m_listeners.size() << " </listeners>";
}
