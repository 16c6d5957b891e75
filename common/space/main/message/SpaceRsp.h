#pragma once

#include <cstdint>

#include "common/gmp/Route.h"
#include "common/space/main/message/MessageItem.h"
#include "common/space/main/message/SpaceReq.h"
#include "core/collection/Tuple.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/services/basic/ResourceId.h"
#include "core/services/transport/base/Connection.h"

class SpaceRspVisitor;

// Base of every response of the space protocol. Its items have no block of
// their own: they sit directly inside the "SpaceAck" or "SpaceNack" block.
// A response made from a request shares the request's id, key tuple, entry
// request id and route objects; none of them changes once sent.
class SpaceRsp : public Core::Object {
public:
    // The decoding defaults: no references, every number and flag 0.
    SpaceRsp();
    SpaceRsp(Core::ResourceId* requestId, uint64_t digest, uint32_t instanceNum, uint32_t viewNum);
    // The response to request, sharing its identity objects.
    explicit SpaceRsp(const SpaceReq* request);
    ~SpaceRsp() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // The response's items alone, without header or end.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;

    virtual void setTupleDef(Core::TupleDef* def);
    virtual Core::Ref<Core::Exception> accept(SpaceRspVisitor* visitor) = 0;

    // As SpaceReq's: a response without an id is never written.
    bool isWritable(Core::Encoder& encoder) const;

    Core::ResourceId* getRequestId() const { return m_requestId.get(); }
    void setRequestId(Core::ResourceId* id) { m_requestId = Core::Ref<Core::ResourceId>::share(id); }
    Core::Tuple* getKeyTuple() const { return m_keyTuple.get(); }
    void setKeyTuple(Core::Tuple* tuple) { m_keyTuple = Core::Ref<Core::Tuple>::share(tuple); }
    Core::ResourceId* getEntryRequestId() const { return m_entryRequestId.get(); }
    void setEntryRequestId(Core::ResourceId* id) {
        m_entryRequestId = Core::Ref<Core::ResourceId>::share(id);
    }
    Route* getRoute() const { return m_route.get(); }
    void setRoute(Route* route) { m_route = Core::Ref<Route>::share(route); }
    Core::Connection* getConnection() const { return m_connection.get(); }
    void setConnection(Core::Connection* c) { m_connection = Core::Ref<Core::Connection>::share(c); }
    uint64_t getDigest() const { return m_digest; }
    void setDigest(uint64_t digest) { m_digest = digest; }
    uint32_t getInstanceNum() const { return m_instanceNum; }
    void setInstanceNum(uint32_t num) { m_instanceNum = num; }
    uint32_t getViewNum() const { return m_viewNum; }
    void setViewNum(uint32_t num) { m_viewNum = num; }
    bool isRetry() const { return m_isRetry; }
    void setRetry(bool v) { m_isRetry = v; }
    bool isRouted() const { return m_isRouted; }
    void setRouted(bool v) { m_isRouted = v; }

    static const Core::Type TYPE;

protected:
    Core::Ref<Core::ResourceId> m_requestId;
    Core::Ref<Core::Tuple> m_keyTuple;
    Core::Ref<Core::ResourceId> m_entryRequestId;
    Core::Ref<Route> m_route;
    Core::Ref<Core::Connection> m_connection;  // set on receipt, never sent
    uint64_t m_digest;
    uint32_t m_instanceNum;
    uint32_t m_viewNum;
    bool m_isRetry;
    bool m_isRouted;

private:
    static const MessageItem<SpaceRsp> ITEMS[];
};
