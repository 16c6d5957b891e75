#include "common/remote/ProxyResponder.h"

#include "common/space/main/message/QueryAck.h"
#include "common/space/main/message/SpaceRsp.h"
#include "common/space/main/request/AsyncResponse.h"

ProxyResponder::ProxyResponder(const Core::StringValue& spaceName, const Core::Value& key,
                               uint32_t viewNum, Core::Connection* connection)
    : m_spaceName(spaceName),
      m_key(key),
      m_viewNum(viewNum),
      m_connection(Core::Ref<Core::Connection>::share(connection)) {}

ProxyResponder::~ProxyResponder() = default;

Core::Ref<Core::Exception> ProxyResponder::handleObject(Core::Object* object, int32_t) {
    auto* async = dynamic_cast<AsyncResponse*>(object);
    SpaceRequest* request = async ? async->getSpaceRequest() : nullptr;
    SpaceRsp* response = request ? request->getResponse() : nullptr;
    if (!response || !m_connection) return nullptr;
    response->setViewNum(m_viewNum);
    (void)m_connection->sendMsg(m_key, Core::Value(static_cast<Core::Object*>(response)));
    return nullptr;
}

void ProxyResponder::cancelObject(Core::Object*) {}

Core::Ref<Core::Exception> ProxyResponder::sendResponse(QueryAck* ack, Core::ResourceId* id) {
    if (!ack) return nullptr;
    ack->setRequestId(id);
    ack->setViewNum(m_viewNum);
    bool last = ack->isLast();
    ack->setLast(false);
    if (m_connection)
        (void)m_connection->sendMsg(m_key, Core::Value(static_cast<Core::Object*>(ack)));
    ack->setLast(last);
    return nullptr;
}
