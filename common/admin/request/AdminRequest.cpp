#include "common/admin/request/AdminRequest.h"

#include "core/concurrency/Lock.h"

const char* const AdminRequest::ADMIN_LOG_COMMAND = "admin.log";
const char* const AdminRequest::ADMIN_ACTOR_COMMAND = "admin.actor";

AdminRequest::AdminRequest(Core::Map* request)
    : m_request(Core::Ref<Core::Map>::share(request)), m_lock(new Core::Mutex()) {}

AdminRequest::~AdminRequest() = default;

void AdminRequest::acknowledge(Core::Object* answer) {
    {
        Core::LockGuard guard(m_lock.get());
        if (!m_answer) m_answer = Core::Ref<Core::Object>::share(answer);
    }
    give();
}

Core::Ref<Core::Object> AdminRequest::waitForAnswer(int32_t timeoutMs) {
    if (take(timeoutMs)) return nullptr;
    return getAnswer();
}

Core::Ref<Core::Object> AdminRequest::getAnswer() const {
    Core::LockGuard guard(m_lock.get());
    return m_answer;
}
