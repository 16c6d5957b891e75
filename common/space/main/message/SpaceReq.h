#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "common/gmp/Route.h"
#include "common/space/main/StoreRequest.h"
#include "common/space/main/message/MessageItem.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/services/basic/ResourceId.h"
#include "core/services/transport/base/Connection.h"

class SpaceReqVisitor;
class SpaceRequest;

// Base of every request of the space protocol: its identity, the key it is
// about, the route it travels and the flags the request processing reads.
// Built on one thread and not changed once handed to an actor or a
// connection; on receipt only the space's own actor touches it.
class SpaceReq : public StoreRequest {
public:
    // The decoding defaults: no ids, tuple or route; instance and view
    // numbers -1 (all bits set); every flag false.
    SpaceReq();
    // References of its own to the id and the tuple (either may be null).
    SpaceReq(Core::ResourceId* requestId, Core::Tuple* keyTuple, uint64_t digest);
    ~SpaceReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // The copy through the encoding; it then gets the key tuple definition
    // of this request, which does not travel. Null for a class that is not
    // registered.
    Core::Ref<Core::Object> clone() const override;
    // The block "SpaceReq", whatever the class of the request.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Copies the lock-wait, loading, ready, routed and undo flags.
    virtual void setFrom(const SpaceReq& other);
    // Before sending again after a view change: numbers back to -1, synced
    // and view-number flags cleared, a route not fixed by the caller dropped.
    virtual void reset();
    // Gives def to the key tuple when it has none.
    virtual void setTupleDef(Core::TupleDef* def);
    // Calls the visitor's operation of the request's own class.
    virtual Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor);
    virtual bool isWriteReq() const;

    // What the entry store keeps of a request pended or in flight on a key.
    Core::ResourceId* getRequestId() const override { return m_requestId.get(); }
    bool hasConnection() const override { return m_connection != nullptr; }
    Core::Ref<StoreRequest> cloneRequest() const override;
    const char* getTypeName() const override { return Core::Object::getTypeName(); }
    bool hasRoute() const override { return m_route != nullptr; }
    std::vector<Core::MemberId> getRouteMembers() const override;
    void dropFromRoute(const Core::MemberId& member) override;
    void streamOutRoute(std::ostream& out) const override;

    // False, after logging the failed condition and making the encoder
    // report failure, when the request has no id and must not be written.
    bool isWritable(Core::Encoder& encoder) const;

    void setRequestId(Core::ResourceId* id) { m_requestId = Core::Ref<Core::ResourceId>::share(id); }
    Core::Tuple* getKeyTuple() const { return m_keyTuple.get(); }
    void setKeyTuple(Core::Tuple* tuple) { m_keyTuple = Core::Ref<Core::Tuple>::share(tuple); }
    Core::ResourceId* getEntryRequestId() const { return m_entryRequestId.get(); }
    void setEntryRequestId(Core::ResourceId* id) {
        m_entryRequestId = Core::Ref<Core::ResourceId>::share(id);
    }
    Route* getRoute() const { return m_route.get(); }
    void setRoute(Route* route) { m_route = Core::Ref<Route>::share(route); }
    Core::ResourceId* getEntryId() const { return m_entryId.get(); }
    void setEntryId(Core::ResourceId* id) { m_entryId = Core::Ref<Core::ResourceId>::share(id); }
    Core::Connection* getConnection() const { return m_connection.get(); }
    void setConnection(Core::Connection* c) { m_connection = Core::Ref<Core::Connection>::share(c); }
    SpaceRequest* getSpaceRequest() const { return m_spaceRequest; }
    void setSpaceRequest(SpaceRequest* request) { m_spaceRequest = request; }
    uint64_t getDigest() const { return m_digest; }
    void setDigest(uint64_t digest) { m_digest = digest; }
    uint32_t getInstanceNum() const { return m_instanceNum; }
    void setInstanceNum(uint32_t num) { m_instanceNum = num; }
    uint32_t getViewNum() const { return m_viewNum; }
    void setViewNum(uint32_t num) { m_viewNum = num; }
    bool isViewNumSet() const { return m_isViewNumSet; }
    void setViewNumSet(bool v) { m_isViewNumSet = v; }
    bool isSynced() const { return m_isSynced; }
    void setSynced(bool v) { m_isSynced = v; }
    bool isLockWait() const { return m_isLockWait; }
    void setLockWait(bool v) { m_isLockWait = v; }
    bool isRetry() const override { return m_isRetry; }
    void setRetry(bool v) override { m_isRetry = v; }
    bool isForLoading() const { return m_forLoading; }
    void setForLoading(bool v) { m_forLoading = v; }
    bool isForReady() const { return m_forReady; }
    void setForReady(bool v) { m_forReady = v; }
    bool isRouted() const { return m_isRouted; }
    void setRouted(bool v) { m_isRouted = v; }
    bool isUndoOnFailure() const { return m_undoOnFailure; }
    void setUndoOnFailure(bool v) { m_undoOnFailure = v; }

    static const Core::Type TYPE;

protected:
    // The transaction element of a request's text form; an empty element
    // without one.
    static void streamTransaction(std::ostream& out, const Core::ResourceId* transactionId, int indent);

    uint64_t m_digest;
    SpaceRequest* m_spaceRequest;  // not counted, never sent
    Core::Ref<Core::Tuple> m_keyTuple;
    Core::Ref<Core::ResourceId> m_entryRequestId;
    Core::Ref<Route> m_route;
    Core::Ref<Core::ResourceId> m_requestId;
    Core::Ref<Core::ResourceId> m_entryId;
    Core::Ref<Core::Connection> m_connection;  // set on receipt, never sent
    uint32_t m_instanceNum;
    uint32_t m_viewNum;
    bool m_isViewNumSet;
    bool m_isSynced;
    bool m_isLockWait;
    bool m_isRetry;
    bool m_forLoading;
    bool m_forReady;
    bool m_isRouted;
    bool m_undoOnFailure;

private:
    static const MessageItem<SpaceReq> ITEMS[];
};
