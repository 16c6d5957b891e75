#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "common/space/listener/Listener.h"
#include "common/space/listener/ListenerDef.h"
#include "core/collection/Map.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/model/ObjectHandler.h"
#include "core/services/basic/ResourceId.h"

class Entry;
class ListenerRecords;
class Space;
class SpaceComponents;

// The listeners attached to one space on this member, kept by the space's
// actor: attach and detach signals from the space, the events of every
// applied change posted to the listeners concerned, and the detach of every
// listener when the space stops. Used on the actor thread only.
class ListenerManager : public Core::Object {
public:
    // How long a stop waits for one listener to take its detach, so that a
    // listener whose thread is stuck cannot hold the space's stop for ever.
    static constexpr int32_t DEFAULT_DETACH_WAIT_MS = 30000;

    ListenerManager();
    ~ListenerManager() override;

    // Keeps the components (space, module name) and the space manager's
    // listener space; none of them counted.
    void initialize(SpaceComponents* components);
    void setListenerRecords(ListenerRecords* space) { m_listenerRecords = space; }

    // "space.attach_listener": appends "listener" (a Listener; a bare
    // handler is wrapped with "listener_def"); a definition that hears
    // every copy is recorded in "$listeners". Gives "signal" when present.
    Core::Ref<Core::Exception> processAttachListener(Core::Map* signal);
    // "space.detach_listener": the first element that is "listener" is
    // told to detach with "signal" and removed; when none matches, "signal"
    // is given here. A scope-all record leaves "$listeners" either way.
    Core::Ref<Core::Exception> processDetachListener(Core::Map* signal);
    // "space.detach_all_listeners": detachAll, then gives "signal".
    Core::Ref<Core::Exception> processDetachAllListeners(Core::Map* signal);
    // Empties the list; each listener with a definition is told to detach
    // and waited for (at most the detach wait each). No record is removed.
    void detachAll();

    // copyNum: the copy this member holds of the entry (0 owner, 1 and up
    // replicas, NO_INSTANCE_NUM none); listeners hear of it by instance
    // number.
    void notifyPut(Entry* entry, Entry* oldEntry, bool seeded, int32_t copyNum);
    void notifyTake(Entry* entry, bool seeded, int32_t copyNum);
    void notifyEvict(Entry* entry, bool seeded, int32_t copyNum);
    void notifyExpire(Entry* entry, bool seeded, int32_t copyNum);
    // Every listener hears these.
    void notifyLock(Entry* entry);
    void notifyUnlock(Core::ResourceId* id);
    void notifyCommit(Core::ResourceId* id);
    void notifyRollback(Core::ResourceId* id);
    // The copy this member holds of entry changed from previousCopyNum to
    // the entry's own instance number.
    void notifySeedingChange(Entry* entry, int32_t previousCopyNum);

    size_t size() const { return m_listeners.size(); }
    void setDetachWait(int32_t ms) { m_detachWaitMs = ms; }
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

private:
    void post(Core::Object* event, bool byInstance, int32_t copyNum, const char* operation);
    void post(Listener* listener, Core::Object* event, const char* operation);

    SpaceComponents* m_components;
    Core::StringValue m_moduleName;
    std::vector<Core::Ref<Listener>> m_listeners;
    ListenerRecords* m_listenerRecords;
    int32_t m_detachWaitMs;
};
