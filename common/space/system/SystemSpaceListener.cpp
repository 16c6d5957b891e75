#include "common/space/system/SystemSpaceListener.h"

#include "common/space/main/Entry.h"
#include "common/space/main/message/PutEvent.h"
#include "common/space/main/message/SeedEvent.h"
#include "common/space/main/message/TakeEvent.h"
#include "core/collection/Map.h"
#include "core/collection/Tuple.h"
#include "core/concurrency/Semaphore.h"
#include "core/model/PriorityQueue.h"
#include "core/system/Log.h"

// Two levels: the stop at 0, the changes at 1.
SystemSpaceListener::SystemSpaceListener(const Core::StringValue& spaceName)
    : Core::Actor(true, DEFAULT_STACK_SIZE, Core::NO_LIMIT, 2), m_spaceName(spaceName) {
    const Core::StringValue name = spaceName + Core::StringValue(".listener");
    setModuleName(name);
    setThreadName(name);
}

SystemSpaceListener::~SystemSpaceListener() { stop(); }

void SystemSpaceListener::post(Kind kind, Core::Object* record, Core::Object* replaced) {
    if (getState() != STARTED) return;
    Core::Ref<Event> event(new Event(kind, record, replaced));
    Core::Ref<Core::Exception> dropped = handleObject(event.get(), 1);
}

std::string SystemSpaceListener::keyOf(Core::Tuple* tuple) const {
    std::string key;
    for (const std::string& field : m_keyFields) {
        Core::StringValue text;
        (void)tuple->getValueByName(Core::StringValue(field.c_str())).asString(text, false);
        key += text.str();
        key += '\x1f';
    }
    return key;
}

void SystemSpaceListener::processSpaceEvent(Core::Object* object) {
    auto* event = dynamic_cast<SpaceEvent*>(object);
    Entry* entry = event ? event->getEntry() : nullptr;
    Core::Tuple* tuple = entry ? entry->getValueTuple() : nullptr;
    if (!tuple) return;
    const std::string key = keyOf(tuple);
    if (auto* put = dynamic_cast<PutEvent*>(event)) {
        Core::Ref<Core::Object> record = decode(tuple);
        Entry* old = put->getOldEntry();
        Core::Tuple* oldTuple = old && !old->isNull() ? old->getValueTuple() : nullptr;
        Core::Ref<Core::Object> replaced = oldTuple ? decode(oldTuple) : nullptr;
        m_held.insert(key);
        if (record) onPut(record.get(), replaced.get());
    } else if (dynamic_cast<SeedEvent*>(event)) {
        // A copy that reached this member by sync is new to it; a copy whose
        // number only changed (an owner lost, a seeder added) is not.
        if (!m_held.insert(key).second) return;
        if (Core::Ref<Core::Object> record = decode(tuple)) onPut(record.get(), nullptr);
    } else if (dynamic_cast<TakeEvent*>(event)) {
        m_held.erase(key);
        if (Core::Ref<Core::Object> record = decode(tuple)) onTake(record.get());
    } else {
        return;
    }
    m_handled.fetch_add(1);
}

void SystemSpaceListener::processObject(Core::Object* object) {
    if (auto* map = dynamic_cast<Core::Map*>(object)) {
        // The space lets go of this listener: the signal says it is done.
        const Core::Value* signal = map->getValue(Core::Value("signal"));
        if (auto* done = signal && !signal->isNone() ? dynamic_cast<Core::Semaphore*>(signal->getObject()) : nullptr)
            done->give();
        return;
    }
    Event* event = dynamic_cast<Event*>(object);
    if (!event) {
        processSpaceEvent(object);
        return;
    }
    if (event->m_kind == PUT)
        onPut(event->m_record.get(), event->m_replaced.get());
    else
        onTake(event->m_record.get());
    m_handled.fetch_add(1);
}

void SystemSpaceListener::logFailure(const Core::Ref<Core::Exception>& err) const {
    if (!err) return;
    XQ_LOG_CODE(m_moduleName, Core::LogDefs::ERROR, err->getRootCause(), err->toString());
}
