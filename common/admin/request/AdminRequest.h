#pragma once

#include <cstdint>

#include "core/collection/Map.h"
#include "core/concurrency/Mutex.h"
#include "core/concurrency/Semaphore.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"

// A request of an admin command to an internal actor: a request map whose
// "name" is the command, and the answer (a text or an error) that the actor
// hands back with acknowledge. The command's thread waits for the answer.
class AdminRequest : public Core::Semaphore {
public:
    static const char* const ADMIN_LOG_COMMAND;    // "admin.log"
    static const char* const ADMIN_ACTOR_COMMAND;  // "admin.actor"

    explicit AdminRequest(Core::Map* request);
    ~AdminRequest() override;

    Core::Map* getRequest() const { return m_request.get(); }

    // Stores the answer unless one is there already, and wakes the waiting
    // thread.
    void acknowledge(Core::Object* answer);
    // Waits at most timeoutMs for the answer; null after a time-out.
    Core::Ref<Core::Object> waitForAnswer(int32_t timeoutMs);
    Core::Ref<Core::Object> getAnswer() const;

private:
    Core::Ref<Core::Map> m_request;
    Core::Ref<Core::Mutex> m_lock;
    Core::Ref<Core::Object> m_answer;
};
