#pragma once

#include <cstdint>

#include "common/space/listener/ListenerDef.h"
#include "core/concurrency/Semaphore.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/model/ObjectHandler.h"

// The space side of one listener, browser or event browser: what a space's
// listener manager posts events to. The events go to the listener's own
// actor (the target); the definition and the instance number say what the
// listener wants to hear of.
class Listener : public Core::ObjectHandler {
public:
    // Instance numbers that stand for every copy of an entry.
    static constexpr int32_t NO_INSTANCE_NUM = -2;
    static constexpr int32_t ALL_INSTANCES = -1;

    Listener(Core::ObjectHandler* target, ListenerDef* def);
    ~Listener() override;

    ListenerDef* getListenerDef() const { return m_def.get(); }
    Core::ObjectHandler* getTarget() const { return m_target.get(); }
    // 0 until set: the owner's copy only.
    int32_t getInstanceNum() const { return m_instanceNum; }
    void setInstanceNum(int32_t num) { m_instanceNum = num; }

    // Queues on the listener's actor; once that actor has stopped the
    // refusal carries "peer_invalid" ("space not connected").
    Core::Ref<Core::Exception> handleObject(Core::Object* object, int32_t priority) override;
    void cancelObject(Core::Object* object) override;
    int32_t getDefaultPriority() const override;

    // Posts {"name": "detach", "signal": a new semaphore} at level 0 and
    // waits at most waitMs (-1: for ever) for the listener to give it.
    Core::Ref<Core::Exception> detach(int32_t waitMs = -1);
    // Posts {"name": "detach", "signal": signal} at level 0; no wait.
    Core::Ref<Core::Exception> detach(Core::Semaphore* signal);

private:
    Core::Ref<Core::ObjectHandler> m_target;
    Core::Ref<ListenerDef> m_def;
    int32_t m_instanceNum;
};
