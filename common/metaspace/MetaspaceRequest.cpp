#include "common/metaspace/MetaspaceRequest.h"

#include "core/concurrency/ConditionVar.h"
#include "core/concurrency/Lock.h"

MetaspaceRequest::MetaspaceRequest(Core::Map* request)
    : m_request(Core::Ref<Core::Map>::share(request)), m_lock(new Core::Mutex()) {}

MetaspaceRequest::~MetaspaceRequest() = default;

Core::StringValue MetaspaceRequest::getName() const {
    const Core::Value* name = m_request ? m_request->getValue(Core::Value("name")) : nullptr;
    if (!name || !name->getString()) return Core::StringValue();
    return Core::StringValue(name->getString()->c_str());
}

Core::Ref<Core::Object> MetaspaceRequest::getResponse() const {
    Core::LockGuard guard(m_lock.get());
    return m_response;
}

bool MetaspaceRequest::setResponseIfEmpty(Core::Object* response) {
    Core::LockGuard guard(m_lock.get());
    if (m_response) return false;
    m_response = Core::Ref<Core::Object>::share(response);
    return true;
}

void MetaspaceRequest::clearResponse() {
    Core::Ref<Core::Object> old;
    Core::LockGuard guard(m_lock.get());
    old = m_response;
    m_response = nullptr;
}

Core::Ref<Core::Exception> MetaspaceRequest::block() {
    XQ_RETURN_IF_ERROR(take(Core::WAIT_FOREVER));
    return nullptr;
}
