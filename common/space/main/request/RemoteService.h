#pragma once

#include <mutex>
#include <vector>

#include "core/collection/Map.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/model/Worker.h"
#include "core/services/basic/MemberId.h"
#include "core/time/Timer.h"

class BatchRequest;
class InvokeMemberReq;
class InvokeReq;
class InvokeService;
class Metaspace;
class SpaceRequest;

// One invocation worker of a metaspace's worker pool. Runs the invocations
// that reach this member (on a member, or on a key this member owns) on its
// own thread through the language binding's invocation service, keeps each
// member invocation's result in the metaspace so that a re-sent copy does
// not run again, and hands finished asynchronous operations back to the
// binding that started them.
class RemoteService : public Core::Worker {
public:
    // The internal member invocables, served only on "$members".
    static const char* const ENABLE_EVENT_LOGGER;  // "enable_event_logger"
    static const char* const TUPLE_SIZE;           // "tuple_size"
    // How long a copy of a member invocation whose first copy still runs
    // waits before it looks again.
    static constexpr int32_t RETRY_HANDLED_MS = 100;

    RemoteService();
    ~RemoteService() override;

    // name becomes the worker's log module; picks the binding's service.
    Core::Ref<Core::Exception> initialize(Metaspace* metaspace, const Core::StringValue& name,
                                          const Core::MemberId& localMemberId, bool isRemoteClient);

    const Core::MemberId& getLocalMemberId() const { return m_localMemberId; }
    InvokeService* getInvokeService() const { return m_invokeService; }
    // Replaces the binding's service (a stand-in binding); not counted.
    void setInvokeService(InvokeService* service) { m_invokeService = service; }

    // Runs one invocation and answers it (on its connection, or to the
    // space's actor when it came from this process). The invocation's own
    // failure travels in the answer; only a request without a space or
    // metaspace, of an unknown kind, or whose answer cannot be sent fails.
    Core::Ref<Core::Exception> processInvokeReq(InvokeReq* request);
    Core::Ref<Core::Exception> processInternalInvocation(Core::Ref<Core::Map>& result,
                                                         InvokeMemberReq* request);
    // The finished asynchronous request's outcome, to the binding.
    Core::Ref<Core::Exception> handleSpaceRequestReply(SpaceRequest* request);
    // One result per member, in member order, each naming its member.
    Core::Ref<Core::Exception> handleBatchRequestReply(BatchRequest* request);

    // Dispatch as the worker's thread does it; errors are logged.
    void processObject(Core::Object* object) override;

protected:
    void processStop(Core::Stop* stop) override;

private:
    Core::Ref<Core::Exception> dispatch(Core::Object* object);
    Core::Ref<Core::Exception> enableEventLogger(Core::Ref<Core::Map>& result, InvokeMemberReq* request);
    void logError(Core::Exception* error);

    // Re-posts of copies waiting for their first copy; cancelled when the
    // worker goes, so none fires into a released pool.
    std::mutex m_retryLock;
    std::vector<Core::Ref<Core::Timer>> m_retries;
    Core::MemberId m_localMemberId;
    // Not counted: the metaspace owns the pool that owns this worker and
    // stops it before it goes; a count would keep both alive for ever.
    Metaspace* m_metaspace;
    InvokeService* m_invokeService;
    bool m_isRemoteClient;
};
