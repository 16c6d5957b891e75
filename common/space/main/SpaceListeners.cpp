// Listener work handed to the space's actor: the listener bookkeeping lives
// on that thread, so the caller only builds the signal and queues it.

#include "common/space/ResourceIdFactory.h"
#include "common/space/listener/Listener.h"
#include "common/space/listener/ListenerDef.h"
#include "common/space/main/Space.h"
#include "core/collection/TreeMap.h"
#include "core/concurrency/Semaphore.h"
#include "core/lang/CoreErrors.h"

namespace {

// Listener signals wait behind the control signals, beside the requests.
constexpr int32_t LISTENER_PRIORITY = 2;

Core::Value objectValue(Core::Object* object) {
    return object ? Core::Value(object) : Core::Value();
}

}  // namespace

Core::Ref<Core::Exception> Space::attachListener(Listener* listener) {
    if (ListenerDef* def = listener ? listener->getListenerDef() : nullptr) {
        Core::Ref<Core::ResourceId> id;
        Core::Ref<Core::Exception> err =
            m_idFactory ? m_idFactory->createListenerId(id)
                        : XQ_ERROR(Core::CoreErrors::OBJECT_NOT_INITIALIZED, "no identifier factory");
        if (err) {
            err->trace(XQ_FILE, __LINE__, "attachListener");
            return err;
        }
        // Filled in before the post, so the actor sees this space's id.
        def->setSpaceName(m_name);
        def->setListenerId(id.get());
    }
    return signal(new Core::TreeMap(), "space.attach_listener", "listener",
                  objectValue(static_cast<Core::Object*>(listener)), LISTENER_PRIORITY, "attachListener");
}

Core::Ref<Core::Exception> Space::detachListener(Listener* listener, Core::Semaphore* semaphore) {
    // signal() takes over the new map.
    auto* map = new Core::TreeMap();
    map->insert(Core::Value("signal"), objectValue(semaphore));
    return signal(map, "space.detach_listener", "listener",
                  objectValue(static_cast<Core::Object*>(listener)), LISTENER_PRIORITY, "detachListener");
}

Core::Ref<Core::Exception> Space::detachAllListeners() {
    Core::Ref<Core::Semaphore> done(new Core::Semaphore(0));
    XQ_RETURN_IF_ERROR(signal(new Core::TreeMap(), "space.detach_all_listeners", "signal", Core::Value(done.get()),
                              LISTENER_PRIORITY, "detachAllListeners"));
    (void)done->take(-1);
    return nullptr;
}

Core::Ref<Core::Exception> Space::addListenerDef(ListenerDef* def) {
    return signal(new Core::TreeMap(), "space.add_listener_def", "listener_def",
                  objectValue(static_cast<Core::Object*>(def)), LISTENER_PRIORITY, "addListenerDef");
}

Core::Ref<Core::Exception> Space::removeListenerDef(Core::ResourceId* listenerId) {
    return signal(new Core::TreeMap(), "space.remove_listener_def", "listener_id",
                  objectValue(static_cast<Core::Object*>(listenerId)), LISTENER_PRIORITY, "removeListenerDef");
}
