#include "common/space/system/SystemSpaceListener.h"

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

void SystemSpaceListener::processObject(Core::Object* object) {
    Event* event = dynamic_cast<Event*>(object);
    if (!event) return;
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
