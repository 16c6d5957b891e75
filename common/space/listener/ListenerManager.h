#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "common/space/listener/ListenerDef.h"
#include "core/collection/Map.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/model/ObjectHandler.h"

// The listeners attached to one space on this member, kept by the space's
// actor: attach and detach signals from the space, and the detach of every
// listener when the space stops. Used on the actor thread only.
class ListenerManager : public Core::Object {
public:
    // How long a stop waits for one listener to take its detach.
    static constexpr int32_t DEFAULT_DETACH_WAIT_MS = 30000;

    ListenerManager();
    ~ListenerManager() override;

    // "space.attach_listener": "listener" (the listener's handler, required)
    // and "listener_def" (may be absent); gives "signal" when present.
    Core::Ref<Core::Exception> processAttachListener(Core::Map* signal);
    // "space.detach_listener": forgets "listener"; gives "signal".
    Core::Ref<Core::Exception> processDetachListener(Core::Map* signal);
    // "space.detach_all_listeners": detachAll, then gives "signal".
    Core::Ref<Core::Exception> processDetachAllListeners(Core::Map* signal);
    // Empties the list; each listener with a definition is sent a "detach"
    // map at level 0 and waited for (at most the detach wait each).
    void detachAll();

    size_t size() const { return m_listeners.size(); }
    void setDetachWait(int32_t ms) { m_detachWaitMs = ms; }
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

private:
    struct Attached {
        Core::Ref<Core::ObjectHandler> handler;
        Core::Ref<ListenerDef> def;
    };
    std::vector<Attached> m_listeners;
    int32_t m_detachWaitMs;
};
