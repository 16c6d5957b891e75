#include "common/space/main/request/RemoteService.h"

#include "core/system/Log.h"

RemoteService::RemoteService() = default;

RemoteService::~RemoteService() { stop(); }

Core::Ref<Core::Exception> RemoteService::initialize(Metaspace*, const Core::StringValue& name,
                                                     const Core::MemberId& localMemberId, bool) {
    setModuleName(name);
    setThreadName(name);
    m_localMemberId = localMemberId;
    return nullptr;
}

void RemoteService::processObject(Core::Object* object) {
    XQ_LOG(getModuleName(), Core::LogDefs::FINE,
           "member invocations are not served yet, dropped "
               << (object ? object->getCommonType().getName() : "null"));
}
