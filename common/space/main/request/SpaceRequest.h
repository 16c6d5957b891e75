#pragma once

#include <atomic>

#include <cstdint>
#include <iosfwd>
#include <set>

#include "common/space/main/message/SpaceReq.h"
#include "common/space/main/message/SpaceRsp.h"
#include "core/concurrency/Lock.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"

class RequestManager;
class SpaceAck;
class SpaceNack;
class SpaceUpdate;

// The requester's record of one space operation in flight: the request
// message, the way its caller waits (a semaphore or a handler), the first
// answer, the time-outs counted in lives and its place among parent and child
// requests. Everything but the waiting runs on the space's actor; the
// per-space lock guards acknowledgement, completion, reset and cancel and is
// recursive because a child's completion reaches its parent under it.
class SpaceRequest : public Core::Object {
public:
    static constexpr int32_t REQUEST_TTL_PERIOD = 50;  // ms per life
    static constexpr int32_t ETERNAL_LIFE = -1;
    static constexpr int32_t NO_LIFE = 0;

    // Lives of a time-out of ms milliseconds: -1 never expires, 0 none, one
    // life for anything shorter than a period, else whole periods.
    static int32_t toLives(int64_t ms);

    // Blocking form: the handler is a new semaphore with count 0.
    SpaceRequest(SpaceReq* message, Core::Lock* lock, int32_t protocolLives, int32_t spaceLives);
    // Asynchronous form: the handler receives an AsyncResponse on completion.
    SpaceRequest(Core::ObjectHandler* handler, Core::Object* closure, SpaceReq* message,
                 Core::Lock* lock, int32_t protocolLives, int32_t spaceLives);
    ~SpaceRequest() override;

    // By the request id of the message; ordering of a children set.
    int64_t compare(const Core::Object* other) const override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    virtual bool isComplete();
    virtual void acknowledge(SpaceUpdate* update, RequestManager* manager);
    virtual void acknowledge(SpaceAck* ack, RequestManager* manager);
    virtual void acknowledge(SpaceNack* nack, RequestManager* manager);
    // Answers a request that was never admitted: records, wakes a semaphore,
    // nothing more.
    virtual void acknowledge(SpaceRsp* response);
    virtual void cancel(RequestManager* manager);
    virtual void reset(RequestManager* manager);
    virtual void complete(RequestManager* manager);
    virtual void stopStopwatch();
    virtual void cleanup(RequestManager* manager);
    virtual void completeChildRequest(SpaceRequest* child, RequestManager* manager);
    virtual void cleanupChildRequest(SpaceRequest* child, RequestManager* manager);
    // Lives of the route time-out; only routed requests have any.
    virtual int32_t getRouteLives() const { return ETERNAL_LIFE; }

    Core::Ref<Core::Exception> notifyChildComplete(RequestManager* manager);
    void resetChildren(RequestManager* manager);
    void cancelChildren(RequestManager* manager);

    // Waits on the semaphore without limit, or at most ms milliseconds; at
    // once when the caller is asynchronous.
    Core::Ref<Core::Exception> block();
    Core::Ref<Core::Exception> block(int32_t ms);
    // Keeps an answered request, with its message and answer, until this
    // thread next waits in block(): the caller's next call then frees it
    // while its own request is on the way, instead of before it is sent.
    static void releaseLater(SpaceRequest* request);

    // Makes this request a child of parent: parent pointer, and a place in
    // the parent's children set.
    void addChild(SpaceRequest* child);
    bool hasChildRequest() const { return !m_children.empty(); }
    size_t getChildCount() const { return m_children.size(); }

    SpaceReq* getMessage() const { return m_message.get(); }
    Core::Object* getHandler() const { return m_handler.get(); }
    SpaceRsp* getResponse() const { return m_response.get(); }
    void setResponse(SpaceRsp* rsp) { m_response = Core::Ref<SpaceRsp>::share(rsp); }
    SpaceRequest* getParent() const { return m_parent; }
    void setParent(SpaceRequest* parent) { m_parent = parent; }
    Core::Lock* getLock() const { return m_lock.get(); }
    Core::Object* getClosure() const { return m_closure.get(); }

    int64_t getExpiryTick() const { return m_expiryTick; }
    void setExpiryTick(int64_t tick) { m_expiryTick = tick; }
    int32_t getIndex() const { return m_index; }
    void setIndex(int32_t index) { m_index = index; }

    int32_t getInitialLockLives() const { return m_initialLockLives; }
    int32_t getLockLives() const { return m_lockLives; }
    // The builder's lock lives: initial and remaining alike.
    void setLockLives(int32_t lives) { m_initialLockLives = m_lockLives = lives; }
    void setRemainingLockLives(int32_t lives) { m_lockLives = lives; }
    int32_t getInitialProtocolLives() const { return m_initialProtocolLives; }
    int32_t getProtocolLives() const { return m_protocolLives; }
    void setRemainingProtocolLives(int32_t lives) { m_protocolLives = lives; }
    int32_t getInitialSpaceLives() const { return m_initialSpaceLives; }
    int32_t getSpaceLives() const { return m_spaceLives; }
    void setRemainingSpaceLives(int32_t lives) { m_spaceLives = lives; }

    bool isRetry() const { return m_isRetry; }
    void setRetry(bool v) { m_isRetry = v; }
    bool isRemoveOnRevisit() const { return m_removeOnRevisit; }
    void setRemoveOnRevisit(bool v) { m_removeOnRevisit = v; }
    bool isLocalClient() const { return m_isLocalClient; }
    void setLocalClient(bool v) { m_isLocalClient = v; }
    bool isNoStats() const { return m_noStats; }
    void setNoStats(bool v) { m_noStats = v; }
    bool isTried() const { return m_isTried; }
    void setTried(bool v) { m_isTried = v; }
    bool isRetryOnChildComplete() const { return m_retryOnChildComplete; }
    void setRetryOnChildComplete(bool v) { m_retryOnChildComplete = v; }
    bool isSelfManaged() const { return m_isSelfManaged; }
    void setSelfManaged(bool v) { m_isSelfManaged = v; }
    bool isWaitingOnLock() const { return m_isWaitingOnLock; }
    void setWaitingOnLock(bool v) { m_isWaitingOnLock = v; }
    bool isStopwatch() const { return m_stopwatch; }
    // Starts the stopwatch now.
    void startStopwatch();
    // Microseconds between start and stop.
    int64_t getElapsedMicros() const;

    static const Core::Type TYPE;
    const Core::Type& getCommonType() const override { return TYPE; }

protected:
    struct ByRequestId {
        bool operator()(const Core::Ref<SpaceRequest>& a, const Core::Ref<SpaceRequest>& b) const;
    };
    using ChildSet = std::set<Core::Ref<SpaceRequest>, ByRequestId>;

    // Wakes the caller: gives the semaphore or hands an AsyncResponse to the
    // handler (its error dropped).
    void wakeCaller();
    void clearBackPointer();
    void removeFromManager(RequestManager* manager);
    void removeChild(SpaceRequest* child);

    int64_t m_expiryTick;
    Core::Ref<SpaceReq> m_message;
    Core::Ref<Core::Object> m_handler;
    Core::Ref<SpaceRsp> m_response;
    SpaceRequest* m_parent;  // never counted
    ChildSet m_children;
    Core::Ref<Core::Lock> m_lock;
    Core::Ref<Core::Object> m_closure;
    int32_t m_index;
    int32_t m_initialLockLives;
    int32_t m_lockLives;
    int32_t m_initialProtocolLives;
    int32_t m_protocolLives;
    int32_t m_initialSpaceLives;
    int32_t m_spaceLives;
    bool m_isRetry;
    bool m_removeOnRevisit;
    bool m_isLocalClient;
    bool m_noStats;
    bool m_isTried;
    bool m_retryOnChildComplete;
    bool m_isSelfManaged;
    bool m_stopwatch;
    // Read by the watchdog's scan without the request's lock.
    std::atomic<bool> m_isWaitingOnLock;
    int64_t m_startSec;
    int64_t m_startNsec;
    int64_t m_stopSec;
    int64_t m_stopNsec;
    // Completions so far; lets a nack or cancel see that the last cancelled
    // child already completed this request.
    uint32_t m_completions;
};
