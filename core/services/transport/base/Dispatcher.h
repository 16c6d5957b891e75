#pragma once

#include <cstdint>

#include "core/collection/THashTable.h"
#include "core/collection/TVector.h"
#include "core/concurrency/ReadWriteLock.h"
#include "core/lang/Exception.h"
#include "core/lang/Value.h"
#include "core/model/ObjectHandler.h"

namespace Core {

class ConnectionEvent;

// Routes connection events by key to every receiver attached under it: a
// frame's alias for messages, the empty string for connect, disconnect and raw
// data. Receivers are called under the read lock, so they must not attach or
// detach on the same dispatcher from inside a delivery (the grid's receivers
// are actors that only queue the event).
class Dispatcher : public ObjectHandler {
public:
    Dispatcher();
    ~Dispatcher() override;

    // Appends handler (counted) under key; the same handler may stand several
    // times. A null handler is ignored.
    void attachReceiver(const Value& key, ObjectHandler* handler, int32_t priority);
    // Removes the first entry of handler under key; nothing when absent.
    void detachReceiver(const Value& key, ObjectHandler* handler);
    bool hasReceiver(const Value& key) const;
    // Hands the event to every receiver of its key in attach order, each at its
    // own priority; a refusal is logged at FINER under "dispatcher" and
    // delivery goes on. Always null.
    Ref<Exception> notifyReceivers(ConnectionEvent* event);

    // Connection events go to notifyReceivers; anything else is "bad_object".
    Ref<Exception> handleObject(Object* object, int32_t priority) override;
    // Withdraws a connection event from every receiver of its key.
    void cancelObject(Object* object) override;
    int32_t getDefaultPriority() const override { return 0; }

private:
    struct Receiver {
        Ref<ObjectHandler> m_handler;
        int32_t m_priority;
    };
    typedef TVector<Receiver> Receivers;

    THashMap<Value, Receivers> m_receivers;
    Ref<ReadWriteLock> m_lock;
};

}  // namespace Core
