#pragma once

#include <cstdint>

#include "common/space/main/request/RequestOwner.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Exception.h"
#include "core/services/basic/MemberId.h"
#include "core/services/basic/ResourceId.h"

class SpaceNack;
class SpaceReq;
class SpaceRsp;

// What the response processor needs of its space beyond what the request
// manager does: the local member, the nodes answers pass through, the view,
// the local request processing, the entry manager's follow-ups and new
// request ids. The space implements it; tests give a small fake. Every
// operation runs on the space's actor thread.
class ResponseHost : public RequestOwner {
public:
    // What the node of a member id is on this member.
    enum NodeKind : int32_t { NO_NODE = 0, MEMBER_NODE = 1, REMOTE_CLIENT_NODE = 2, OTHER_NODE = 3 };

    ~ResponseHost() override = default;

    // True on the space of a remote client, false on a member.
    virtual bool isRemoteClient() const = 0;
    virtual Core::MemberId getLocalMemberId() const = 0;
    virtual NodeKind getNodeKind(const Core::MemberId& member) const = 0;
    // Passes a response on to another member's node under key.
    virtual Core::Ref<Core::Exception> sendToMember(const Core::MemberId& member,
                                                    const Core::StringValue& key,
                                                    SpaceRsp* response) = 0;
    // Passes a response on to a remote client attached through this member;
    // with relay its proxies are tried when the direct connection fails.
    virtual Core::Ref<Core::Exception> sendToRemoteClient(const Core::MemberId& member,
                                                          const Core::StringValue& key,
                                                          SpaceRsp* response, bool relay,
                                                          bool all) = 0;
    // The view number of the member's current view.
    virtual uint32_t getCurrentViewNum() const = 0;
    // On a remote client: the view number its proxy last gave.
    virtual uint32_t getRemoteViewNum() const { return getCurrentViewNum(); }
    virtual Core::TupleDef* getTupleDef() const { return nullptr; }
    // The priority the space's actor serves by default.
    virtual int32_t getActorDefaultPriority() const { return 1; }

    // The local request processing; without it completions are not routed.
    virtual bool hasRequestProcessor() const = 0;
    virtual Core::Ref<Core::Exception> processSpaceReq(SpaceReq* request) = 0;
    virtual Core::Ref<Core::Exception> sendNack(SpaceNack* nack) = 0;
    virtual Core::Ref<Core::Exception> createRequestId(Core::Ref<Core::ResourceId>& id) = 0;

    // One of the entry manager's expiry takes came back: one fewer in flight
    // and the scan resumes.
    virtual void continueExpireScan() {}
    virtual void handlePersistException(Core::Exception* error) { (void)error; }
    // The entry of a key synchronisation arrived empty for the waiting request.
    virtual void completeTriggerSync(SpaceReq* waiting, Core::ResourceId* requestId,
                                     Core::Tuple* key) {
        (void)waiting;
        (void)requestId;
        (void)key;
    }
    virtual bool hasTriggerSyncsInFlight() const { return false; }
    virtual bool isViewAccepted() const { return true; }
    virtual void acceptView() {}
    // Sends a redistribution's next batch.
    virtual Core::Ref<Core::Exception> continueSync(int32_t batches, int32_t count) {
        (void)batches;
        (void)count;
        return nullptr;
    }
    // One of a redistribution's sync requests was answered (positively or
    // not): only answers to the walk's own requests free a slot for the next.
    virtual Core::Ref<Core::Exception> syncAnswered(Core::ResourceId* requestId) {
        (void)requestId;
        return continueSync(1, 1);
    }
};
