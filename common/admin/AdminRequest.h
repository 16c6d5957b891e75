#pragma once

#include <cstdint>

#include "core/collection/Map.h"
#include "core/concurrency/Mutex.h"
#include "core/concurrency/Semaphore.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

// A request of an admin command to an actor: the request map, whose "name"
// is the kind, and one answer (a text or an error). The admin thread waits
// for the answer; the actor acknowledges the request once.
class AdminRequest : public Core::Semaphore {
public:
    static constexpr const char* ADMIN_LOG_COMMAND = "admin.log";
    static constexpr const char* ADMIN_ACTOR_COMMAND = "admin.actor";
    static constexpr const char* ADMIN_VERIFY_COMMAND = "admin.verify";
    static constexpr const char* ADMIN_SPACE_PROFILER_COMMAND = "admin.space.profiler";

    explicit AdminRequest(Core::Map* request);
    ~AdminRequest() override;

    Core::Map* getRequest() const { return m_request.get(); }
    // The "name" of the request map; empty when it has none.
    Core::StringValue getName() const;

    // Stores the answer (the first one stays) and wakes the waiting thread.
    void acknowledge(Core::Object* response);
    // Waits until the request is acknowledged, at most timeoutMs (forever
    // when negative); the answer, or an error when the wait failed.
    Core::Ref<Core::Exception> waitForResponse(int32_t timeoutMs = -1);
    Core::Ref<Core::Object> getResponse() const;

    // The actor level the request asks for; -1 (the default) for none.
    int32_t getPriority() const { return m_priority; }
    void setPriority(int32_t priority) { m_priority = priority; }

private:
    Core::Ref<Core::Map> m_request;
    Core::Ref<Core::Mutex> m_lock;
    Core::Ref<Core::Object> m_response;
    int32_t m_priority = -1;
};
