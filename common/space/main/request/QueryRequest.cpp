#include "common/space/main/request/QueryRequest.h"

#include "common/space/main/message/QueryAck.h"
#include "common/space/main/message/QueryAllAck.h"
#include "common/space/main/message/SpaceAck.h"

QueryRequest::QueryRequest(SpaceReq* message, Core::Lock* lock, int32_t protocolLives,
                           int32_t spaceLives)
    : SpaceRequest(message, lock, protocolLives, spaceLives), m_final(false) {}

QueryRequest::QueryRequest(Core::ObjectHandler* handler, Core::Object* closure,
                           SpaceReq* message, Core::Lock* lock, int32_t protocolLives,
                           int32_t spaceLives)
    : SpaceRequest(handler, closure, message, lock, protocolLives, spaceLives), m_final(false) {}

QueryRequest::~QueryRequest() = default;

bool QueryRequest::isComplete() {
    Core::LockGuard guard(m_lock.get());
    return m_final && SpaceRequest::isComplete();
}

void QueryRequest::acknowledge(SpaceAck* ack, RequestManager* manager) {
    Core::LockGuard guard(m_lock.get());
    if (auto* all = dynamic_cast<QueryAllAck*>(ack)) {
        m_final = false;
        m_response = Core::Ref<SpaceRsp>::share(all);
        return;
    }
    auto* query = dynamic_cast<QueryAck*>(ack);
    if (query && query->isLast()) {
        m_final = true;
        uint32_t before = m_completions;
        SpaceRequest::acknowledge(ack, manager);
        if (m_completions == before && isComplete()) complete(manager);
        return;
    }
    // A stray part after completion must not wake the caller twice.
    if (m_completions == 0 && isComplete()) complete(manager);
}
