#include "common/admin/AdminRequest.h"

#include "core/concurrency/Lock.h"

AdminRequest::AdminRequest(Core::Map* request)
    : m_request(Core::Ref<Core::Map>::share(request)), m_lock(new Core::Mutex()) {}

AdminRequest::~AdminRequest() = default;

Core::StringValue AdminRequest::getName() const {
    const Core::Value* name = m_request ? m_request->getValue(Core::Value("name")) : nullptr;
    if (!name || !name->getString()) return Core::StringValue();
    return Core::StringValue(name->getString()->c_str());
}

void AdminRequest::acknowledge(Core::Object* response) {
    {
        Core::LockGuard guard(m_lock.get());
        if (!m_response) m_response = Core::Ref<Core::Object>::share(response);
    }
    give();
}

Core::Ref<Core::Exception> AdminRequest::waitForResponse(int32_t timeoutMs) {
    XQ_RETURN_IF_ERROR(take(timeoutMs < 0 ? Core::WAIT_FOREVER : timeoutMs));
    return nullptr;
}

Core::Ref<Core::Object> AdminRequest::getResponse() const {
    Core::LockGuard guard(m_lock.get());
    return m_response;
}
