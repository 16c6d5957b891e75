#pragma once

#include <cstdint>
#include <iosfwd>

#include "common/space/main/SpaceComponents.h"
#include "common/space/main/message/SpaceRspVisitor.h"
#include "common/space/main/message/SpaceUpdateVisitor.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/services/transport/base/Connection.h"

class CompleteReq;
class SpaceRequest;
class SpaceRsp;
class SpaceUpdate;

// The requester's half of the space protocol: every answer and update that
// reaches the space on this process comes through here. It finds the request
// in flight an answer belongs to and hands the answer over, and owes the
// rest of the space the follow-ups: completion requests along a replicated
// write's route, retries, re-armed time-outs, gathered answers of several
// members. An answer to a request made elsewhere only passes through. Runs
// on the space's actor thread; keeps no state between answers.
class ResponseProcessor : public Core::Object, public SpaceRspVisitor, public SpaceUpdateVisitor {
public:
    ResponseProcessor();
    ~ResponseProcessor() override;

    void initialize(SpaceComponents* components);

    Core::Ref<Core::Exception> processSpaceRsp(SpaceRsp* response);
    Core::Ref<Core::Exception> processSpaceUpdate(SpaceUpdate* update);

    // The member's current view number, or on a remote client the one its
    // proxy last gave.
    uint32_t getViewNum() const;

    // Over connection back to the member that answered, or, without one,
    // along the route through the local request processing.
    Core::Ref<Core::Exception> sendCompleteReq(CompleteReq* completion, Core::Connection* connection);
    // After one of the entry manager's expiry takes: the scan goes on.
    Core::Ref<Core::Exception> continueExpire(SpaceRequest* request);
    // After one of a redistribution's syncs: the next batch goes out.
    Core::Ref<Core::Exception> continueSync(SpaceRequest* request);

    Core::Ref<Core::Exception> process(SpaceAck* message) override;
    Core::Ref<Core::Exception> process(CancelAck* message) override;
    Core::Ref<Core::Exception> process(ClearAck* message) override;
    Core::Ref<Core::Exception> process(CleanAck* message) override;
    Core::Ref<Core::Exception> process(GetAck* message) override;
    Core::Ref<Core::Exception> process(GetEntryCountAck* message) override;
    Core::Ref<Core::Exception> process(GenericAck* message) override;
    Core::Ref<Core::Exception> process(InvokeRsp* message) override;
    Core::Ref<Core::Exception> process(LockAck* message) override;
    Core::Ref<Core::Exception> process(ObjectAck* message) override;
    Core::Ref<Core::Exception> process(PutAck* message) override;
    Core::Ref<Core::Exception> process(QueryAck* message) override;
    Core::Ref<Core::Exception> process(QueryAllAck* message) override;
    Core::Ref<Core::Exception> process(SyncAck* message) override;
    Core::Ref<Core::Exception> process(TriggerSyncAck* message) override;
    Core::Ref<Core::Exception> process(TakeAck* message) override;
    Core::Ref<Core::Exception> process(UnlockAck* message) override;
    Core::Ref<Core::Exception> process(SpaceNack* message) override;
    Core::Ref<Core::Exception> process(CursorAck* message) override;
    Core::Ref<Core::Exception> process(MapAck* message) override;
    // The rest keep the visitors' refusals.
    using SpaceRspVisitor::process;

    // Space updates at a listening member or remote client
    // (ResponseProcessorUpdates.cpp): the local listeners hear of them and a
    // member passes them on to its remote clients. Always succeed.
    Core::Ref<Core::Exception> process(PutUpdate* message) override;
    Core::Ref<Core::Exception> process(TakeUpdate* message) override;
    Core::Ref<Core::Exception> process(LockUpdate* message) override;
    Core::Ref<Core::Exception> process(UnlockUpdate* message) override;
    using SpaceUpdateVisitor::process;

    const Core::StringValue& getModuleName() const { return m_moduleName; }
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

protected:
    RequestManager* requestManager() const;
    ResponseHost* host() const;
    WatchedSpace* watchedSpace() const;
    bool isRemoteClient() const;
    // Sync replication with copies: the requester owes a completion request.
    bool needsCompletion() const;
    // The request the answer belongs to, held for the caller; null when none.
    Core::Ref<SpaceRequest> find(SpaceRsp* response) const;
    void acknowledge(SpaceRequest* request, SpaceAck* ack);
    // Completion request for a write's acknowledgement, its error dropped.
    void completeAck(SpaceRsp* ack);
    // Put, take, lock and unlock acknowledgements alike; what names the
    // operation in the log, suppress is the answer's own completion flag.
    Core::Ref<Core::Exception> processKeyAck(SpaceAck* ack, const char* what, bool suppress);
    // Files request in group afresh.
    void rewatch(SpaceRequest* request, int32_t group);

    // The seeded flag and copy number the listeners hear an update of the
    // entry with hash under; false when this member is not yet a node of
    // the space and the update is to be ignored.
    bool updateCopy(uint64_t hash, bool& seeded, int32_t& copyNum) const;
    // A member passes an update on to its remote clients.
    void passOnUpdate(SpaceUpdate* update);

    Core::Ref<SpaceComponents> m_components;
    Core::StringValue m_moduleName;
};
