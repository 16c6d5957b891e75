#include "common/space/listener/ListenerManager.h"

#include <ostream>
#include <string>

#include "common/space/SpaceManager.h"
#include "common/space/main/Entry.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/message/CommitEvent.h"
#include "common/space/main/message/EvictEvent.h"
#include "common/space/main/message/ExpireEvent.h"
#include "common/space/main/message/LockEvent.h"
#include "common/space/main/message/PutEvent.h"
#include "common/space/main/message/RollbackEvent.h"
#include "common/space/main/message/SeedEvent.h"
#include "common/space/main/message/TakeEvent.h"
#include "common/space/main/message/UnlockEvent.h"
#include "common/space/main/message/UnseedEvent.h"
#include "common/space/system/ListenerRecords.h"
#include "core/concurrency/Semaphore.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

namespace {

template <class T>
T* argOf(const Core::Map* map, const char* key) {
    const Core::Value* value = map ? map->getValue(Core::Value(key)) : nullptr;
    return value && !value->isNone() ? dynamic_cast<T*>(value->getObject()) : nullptr;
}

void giveSignal(const Core::Map* map) {
    if (auto* sem = argOf<Core::Semaphore>(map, "signal")) sem->give();
}

bool isNamed(const Core::Map* map, const char* name) {
    const Core::Value* value = map ? map->getValue(Core::Value("name")) : nullptr;
    Core::StringValue text;
    return value && !value->isNone() && value->asString(text, false) >= 0 && text == Core::StringValue(name);
}

// The copy number as listeners see it: the entry store's unsigned -2 is
// NO_INSTANCE_NUM.
int32_t asCopyNum(uint32_t num) { return static_cast<int32_t>(num); }

}  // namespace

ListenerManager::ListenerManager()
    : m_components(nullptr), m_listenerRecords(nullptr), m_detachWaitMs(DEFAULT_DETACH_WAIT_MS) {}

ListenerManager::~ListenerManager() = default;

void ListenerManager::initialize(SpaceComponents* components) {
    m_components = components;
    if (!components) return;
    m_moduleName = components->m_moduleName;
    if (components->m_spaceManager) m_listenerRecords = components->m_spaceManager->getListenerRecords();
}

Core::Ref<Core::Exception> ListenerManager::processAttachListener(Core::Map* signal) {
    if (!isNamed(signal, "space.attach_listener")) return nullptr;
    Core::Ref<Listener> listener = Core::Ref<Listener>::share(argOf<Listener>(signal, "listener"));
    if (!listener) {
        // A bare handler: its definition travels beside it.
        if (auto* handler = argOf<Core::ObjectHandler>(signal, "listener"))
            listener = Core::Ref<Listener>(new Listener(handler, argOf<ListenerDef>(signal, "listener_def")));
    }
    if (!listener) {
        giveSignal(signal);
        return nullptr;
    }
    m_listeners.push_back(listener);
    giveSignal(signal);
    ListenerDef* def = listener->getListenerDef();
    if (!def) return nullptr;
    bool record = def->getEntryScope() == ListenerDef::SCOPE_ALL;
    if (def->getEntryScope() == ListenerDef::SCOPE_SEEDED && m_components && m_components->m_isRemote &&
        m_components->m_space && m_components->m_space->isSystemSpace()) {
        // A remote client's listener of a system space hears every copy.
        def->setEntryScope(ListenerDef::SCOPE_ALL);
        listener->setInstanceNum(Listener::NO_INSTANCE_NUM);
        record = true;
    }
    if (!record || !m_listenerRecords) return nullptr;
    XQ_RETURN_IF_ERROR(m_listenerRecords->putListenerDef(def));
    return nullptr;
}

Core::Ref<Core::Exception> ListenerManager::processDetachListener(Core::Map* signal) {
    Core::Object* wanted = argOf<Core::Object>(signal, "listener");
    auto* semaphore = argOf<Core::Semaphore>(signal, "signal");
    Core::Ref<Listener> found;
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
        // A bare handler was wrapped at attach: it names its wrapper.
        if (it->get() != wanted && (*it)->getTarget() != wanted) continue;
        found = *it;
        (void)found->detach(semaphore);
        m_listeners.erase(it);
        break;
    }
    if (!found) {
        XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "Listener not found");
        if (semaphore) semaphore->give();
    }
    auto* asListener = found ? found.get() : dynamic_cast<Listener*>(wanted);
    ListenerDef* def = asListener ? asListener->getListenerDef() : nullptr;
    if (def && def->getEntryScope() == ListenerDef::SCOPE_ALL && m_listenerRecords) {
        Core::Ref<ListenerDef> taken;
        XQ_RETURN_IF_ERROR(m_listenerRecords->takeListenerDef(taken, def->getListenerId()));
    }
    return nullptr;
}

Core::Ref<Core::Exception> ListenerManager::processDetachAllListeners(Core::Map* signal) {
    detachAll();
    giveSignal(signal);
    return nullptr;
}

void ListenerManager::detachAll() {
    std::vector<Core::Ref<Listener>> listeners;
    listeners.swap(m_listeners);
    for (Core::Ref<Listener>& listener : listeners) {
        if (!listener->getListenerDef()) {
            XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "ignoring detaching listener with no listenerId");
            continue;
        }
        (void)listener->detach(m_detachWaitMs);
    }
}

void ListenerManager::post(Listener* listener, Core::Object* event, const char* operation) {
    Core::Ref<Core::Exception> err = listener->handleObject(event, 0);
    if (err)
        XQ_LOG(m_moduleName, Core::LogDefs::ERROR,
               operation << " [" << Core::CoreErrors::UNHANDLED_EXCEPTION << "] " << err->toString());
}

void ListenerManager::post(Core::Object* event, bool byInstance, int32_t copyNum, const char* operation) {
    // A listener's post may detach it on another thread; walk a copy.
    const std::vector<Core::Ref<Listener>> listeners = m_listeners;
    for (const Core::Ref<Listener>& listener : listeners) {
        const int32_t wants = listener->getInstanceNum();
        if (byInstance && wants != Listener::NO_INSTANCE_NUM && wants != Listener::ALL_INSTANCES && wants != copyNum)
            continue;
        post(listener.get(), event, operation);
    }
}

static Space* spaceOf(SpaceComponents* components) { return components ? components->m_space : nullptr; }

void ListenerManager::notifyPut(Entry* entry, Entry* oldEntry, bool seeded, int32_t copyNum) {
    // Without a listener no event is built: these come with every operation.
    if (m_listeners.empty()) return;
    Core::Ref<PutEvent> event(new PutEvent(spaceOf(m_components), entry, oldEntry, seeded));
    post(event.get(), true, copyNum, "notifyPut");
}

void ListenerManager::notifyTake(Entry* entry, bool seeded, int32_t copyNum) {
    if (m_listeners.empty()) return;
    Core::Ref<TakeEvent> event(new TakeEvent(spaceOf(m_components), entry, seeded));
    post(event.get(), true, copyNum, "notifyTake");
}

void ListenerManager::notifyEvict(Entry* entry, bool seeded, int32_t copyNum) {
    if (m_listeners.empty()) return;
    Core::Ref<EvictEvent> event(new EvictEvent(spaceOf(m_components), entry, seeded));
    post(event.get(), true, copyNum, "notifyEvict");
}

void ListenerManager::notifyExpire(Entry* entry, bool seeded, int32_t copyNum) {
    if (m_listeners.empty()) return;
    Core::Ref<ExpireEvent> event(new ExpireEvent(spaceOf(m_components), entry, seeded));
    post(event.get(), true, copyNum, "notifyExpire");
}

void ListenerManager::notifyLock(Entry* entry) {
    if (m_listeners.empty()) return;
    Core::Ref<LockEvent> event(new LockEvent(spaceOf(m_components), entry));
    post(event.get(), false, 0, "notifyLock");
}

void ListenerManager::notifyUnlock(Core::ResourceId* id) {
    if (m_listeners.empty()) return;
    Core::Ref<UnlockEvent> event(new UnlockEvent(spaceOf(m_components), id));
    post(event.get(), false, 0, "notifyUnlock");
}

void ListenerManager::notifyCommit(Core::ResourceId* id) {
    if (m_listeners.empty()) return;
    Core::Ref<CommitEvent> event(new CommitEvent(spaceOf(m_components), id));
    post(event.get(), false, 0, "notifyCommit");
}

void ListenerManager::notifyRollback(Core::ResourceId* id) {
    if (m_listeners.empty()) return;
    Core::Ref<RollbackEvent> event(new RollbackEvent(spaceOf(m_components), id));
    post(event.get(), false, 0, "notifyRollback");
}

void ListenerManager::notifySeedingChange(Entry* entry, int32_t previousCopyNum) {
    if (!entry || entry->isNull()) return;
    const int32_t now = asCopyNum(entry->getInstanceNum());
    Core::Ref<SeedEvent> seed(new SeedEvent(spaceOf(m_components), entry));
    Core::Ref<UnseedEvent> unseed(new UnseedEvent(spaceOf(m_components), entry));
    const std::vector<Core::Ref<Listener>> listeners = m_listeners;
    for (const Core::Ref<Listener>& listener : listeners) {
        const int32_t wants = listener->getInstanceNum();
        if (wants == Listener::NO_INSTANCE_NUM)
            post(listener.get(),
                 now != Listener::NO_INSTANCE_NUM ? static_cast<Core::Object*>(seed.get()) : unseed.get(),
                 "notifySeedingChange");
        else if (wants == now)
            post(listener.get(), seed.get(), "notifySeedingChange");
        else if (wants == previousCopyNum)
            post(listener.get(), unseed.get(), "notifySeedingChange");
    }
}

void ListenerManager::streamOut(std::ostream& out, Core::Format, int indent) const {
    const std::string tabs(static_cast<size_t>(indent > 0 ? indent : 0), '\t');
    out << tabs << "<ListenerManager>\n"
        << tabs << "\t<module_name> " << m_moduleName << " </module_name>\n"
        << tabs << "\t<listeners>\n";
    for (const Core::Ref<Listener>& listener : m_listeners)
        out << tabs << "\t\t<Listener> " << listener->getInstanceNum() << " </Listener>\n";
    out << tabs << "\t</listeners>\n" << tabs << "</ListenerManager>";
}
