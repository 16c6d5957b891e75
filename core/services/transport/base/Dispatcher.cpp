#include "core/services/transport/base/Dispatcher.h"

#include <sstream>

#include "core/concurrency/Lock.h"
#include "core/lang/CoreErrors.h"
#include "core/services/transport/base/ConnectionEvent.h"
#include "core/system/Log.h"

namespace Core {

namespace {

const StringValue DISPATCHER_MODULE("dispatcher");
const StringValue NO_MODULE;

std::string textOf(const Object* object) {
    std::ostringstream text;
    if (object) object->streamOut(text, FORMAT_EXPANDED, 0);
    return text.str();
}

}  // namespace

Dispatcher::Dispatcher() : m_lock(new ReadWriteLock()) {}

Dispatcher::~Dispatcher() = default;

void Dispatcher::attachReceiver(const Value& key, ObjectHandler* handler, int32_t priority) {
    if (!handler) return;
    WriteGuard guard(m_lock.get());
    Receivers* receivers = m_receivers.find(key);
    if (!receivers) {
        m_receivers.insert(key, Receivers());
        receivers = m_receivers.find(key);
    }
    receivers->push_back(Receiver{Ref<ObjectHandler>::share(handler), priority});
}

void Dispatcher::detachReceiver(const Value& key, ObjectHandler* handler) {
    WriteGuard guard(m_lock.get());
    THashMap<Value, Receivers>::Iter it;
    m_receivers.find(it, key);
    if (it.isEnd()) return;
    Receivers& receivers = it.value();
    for (uint64_t i = 0; i < receivers.size(); ++i) {
        if (receivers[i].m_handler.get() != handler) continue;
        receivers.erase(TVectorIter<Receiver>(&receivers, i));
        if (receivers.empty()) m_receivers.erase(it);
        return;
    }
}

bool Dispatcher::hasReceiver(const Value& key) const {
    ReadGuard guard(m_lock.get());
    return m_receivers.find(key) != nullptr;
}

Ref<Exception> Dispatcher::notifyReceivers(ConnectionEvent* event) {
    if (!event) return nullptr;
    ReadGuard guard(m_lock.get());
    const Receivers* receivers = m_receivers.find(event->getKey());
    if (!receivers) return nullptr;
    for (uint64_t i = 0; i < receivers->size(); ++i) {
        const Receiver& receiver = (*receivers)[i];
        // One receiver's refusal never keeps the event from the others.
        Ref<Exception> err = receiver.m_handler->handleObject(event, receiver.m_priority);
        if (err) XQ_LOG(DISPATCHER_MODULE, LogDefs::FINER, textOf(err.get()));
    }
    return nullptr;
}

Ref<Exception> Dispatcher::handleObject(Object* object, int32_t) {
    ConnectionEvent* event = dynamic_cast<ConnectionEvent*>(object);
    if (!event) return XQ_ERROR(CoreErrors::BAD_OBJECT, StringValue(textOf(object)));
    Ref<Exception> err = notifyReceivers(event);
    if (err) return XQ_TRACE(err);
    return nullptr;
}

void Dispatcher::cancelObject(Object* object) {
    ConnectionEvent* event = dynamic_cast<ConnectionEvent*>(object);
    if (!event) {
        XQ_LOG_CODE(NO_MODULE, LogDefs::ERROR, CoreErrors::BAD_OBJECT, "\n" << textOf(object));
        return;
    }
    WriteGuard guard(m_lock.get());
    const Receivers* receivers = m_receivers.find(event->getKey());
    if (!receivers) return;
    for (uint64_t i = 0; i < receivers->size(); ++i) (*receivers)[i].m_handler->cancelObject(event);
}

}  // namespace Core
