#include "common/space/listener/Listener.h"

#include "common/space/main/SpaceErrors.h"
#include "core/collection/HashMap.h"
#include "core/lang/CoreErrors.h"

Listener::Listener(Core::ObjectHandler* target, ListenerDef* def)
    : m_target(Core::Ref<Core::ObjectHandler>::share(target)),
      m_def(Core::Ref<ListenerDef>::share(def)),
      m_instanceNum(0) {}

Listener::~Listener() = default;

Core::Ref<Core::Exception> Listener::handleObject(Core::Object* object, int32_t priority) {
    if (!m_target) return XQ_ERROR(SpaceErrors::PEER_INVALID, "space not connected");
    Core::Ref<Core::Exception> err = m_target->handleObject(object, priority);
    if (!err) return nullptr;
    if (err->getLastCause() == Core::CoreErrors::ACTOR_STOPPED)
        err->addExceptionFrame(SpaceErrors::PEER_INVALID, Core::StringValue("space not connected"), XQ_FILE,
                               __LINE__, __func__);
    return XQ_TRACE(err);
}

void Listener::cancelObject(Core::Object* object) {
    if (m_target) m_target->cancelObject(object);
}

int32_t Listener::getDefaultPriority() const { return m_target ? m_target->getDefaultPriority() : 0; }

namespace {

Core::Ref<Core::HashMap> detachMap(Core::Semaphore* signal) {
    Core::Ref<Core::HashMap> map(new Core::HashMap());
    map->insert(Core::Value("name"), Core::Value("detach"));
    if (signal) map->insert(Core::Value("signal"), Core::Value(signal));
    return map;
}

}  // namespace

Core::Ref<Core::Exception> Listener::detach(int32_t waitMs) {
    Core::Ref<Core::Semaphore> done(new Core::Semaphore(0));
    Core::Ref<Core::HashMap> map = detachMap(done.get());
    XQ_RETURN_IF_ERROR(handleObject(map.get(), 0));
    (void)done->tryTake(waitMs);
    return nullptr;
}

Core::Ref<Core::Exception> Listener::detach(Core::Semaphore* signal) {
    Core::Ref<Core::HashMap> map = detachMap(signal);
    XQ_RETURN_IF_ERROR(handleObject(map.get(), 0));
    return nullptr;
}
