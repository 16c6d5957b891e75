#include "common/space/main/request/SpaceRequest.h"

#include <sys/time.h>

#include <ostream>

#include "common/space/main/RequestManager.h"
#include "common/space/main/message/SpaceAck.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/SpaceUpdate.h"
#include "common/space/main/request/AsyncResponse.h"
#include "core/concurrency/Semaphore.h"
#include "core/lang/Cast.h"
#include "core/lang/Assert.h"
#include "core/model/Actor.h"
#include "core/model/AfterTurn.h"
#include "core/model/InlineRun.h"
#include "core/model/ObjectHandler.h"

const Core::Type SpaceRequest::TYPE("SpaceRequest");

namespace {

void wallClock(int64_t& sec, int64_t& nsec) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    sec = tv.tv_sec;
    nsec = static_cast<int64_t>(tv.tv_usec) * 1000;
}

}  // namespace

int32_t SpaceRequest::toLives(int64_t ms) {
    if (ms == -1) return ETERNAL_LIFE;
    if (ms >= REQUEST_TTL_PERIOD) {
        int64_t lives = ms / REQUEST_TTL_PERIOD;
        return lives > INT32_MAX ? INT32_MAX : static_cast<int32_t>(lives);
    }
    return ms != 0 ? 1 : NO_LIFE;
}

SpaceRequest::SpaceRequest(SpaceReq* message, Core::Lock* lock, int32_t protocolLives,
                           int32_t spaceLives)
    : SpaceRequest(nullptr, nullptr, message, lock, protocolLives, spaceLives) {
    m_handler = new Core::Semaphore(0);
}

SpaceRequest::SpaceRequest(Core::ObjectHandler* handler, Core::Object* closure,
                           SpaceReq* message, Core::Lock* lock, int32_t protocolLives,
                           int32_t spaceLives)
    : m_expiryTick(-1),
      m_message(Core::Ref<SpaceReq>::share(message)),
      m_handler(Core::Ref<Core::Object>::share(handler)),
      m_parent(nullptr),
      m_lock(Core::Ref<Core::Lock>::share(lock)),
      m_closure(Core::Ref<Core::Object>::share(closure)),
      m_index(0),
      m_initialLockLives(0),
      m_lockLives(0),
      m_initialProtocolLives(protocolLives),
      m_protocolLives(protocolLives),
      m_initialSpaceLives(spaceLives),
      m_spaceLives(spaceLives),
      m_isRetry(false),
      m_removeOnRevisit(true),
      m_isLocalClient(false),
      m_noStats(false),
      m_isTried(false),
      m_retryOnChildComplete(false),
      m_isSelfManaged(false),
      m_stopwatch(false),
      m_isWaitingOnLock(false),
      m_startSec(0),
      m_startNsec(0),
      m_stopSec(0),
      m_stopNsec(0),
      m_completions(0) {
    if (m_message) m_message->setSpaceRequest(this);
}

SpaceRequest::~SpaceRequest() {
    clearBackPointer();
    // Children hold no counted reference to this request; leave none pointing
    // at it.
    for (const auto& child : m_children)
        if (child->m_parent == this) child->m_parent = nullptr;
}

bool SpaceRequest::ByRequestId::operator()(const Core::Ref<SpaceRequest>& a,
                                           const Core::Ref<SpaceRequest>& b) const {
    int64_t c = a->compare(b.get());
    if (c != 0) return c < 0;
    // Requests without ids still need distinct places.
    return a.get() < b.get();
}

int64_t SpaceRequest::compare(const Core::Object* other) const {
    auto* that = dynamic_cast<const SpaceRequest*>(other);
    if (!that) return Core::Object::compare(other);
    Core::ResourceId* mine = m_message ? m_message->getRequestId() : nullptr;
    Core::ResourceId* theirs = that->m_message ? that->m_message->getRequestId() : nullptr;
    if (mine && theirs) return mine->compare(theirs);
    if (mine) return 1;
    if (theirs) return -1;
    return 0;
}

void SpaceRequest::clearBackPointer() {
    if (m_message && m_message->getSpaceRequest() == this) m_message->setSpaceRequest(nullptr);
}

bool SpaceRequest::isComplete() {
    Core::LockGuard guard(m_lock.get());
    return m_response && m_children.empty();
}

void SpaceRequest::acknowledge(SpaceUpdate*, RequestManager*) {}

void SpaceRequest::acknowledge(SpaceAck* ack, RequestManager* manager) {
    Core::LockGuard guard(m_lock.get());
    if (m_response) return;
    m_response = Core::Ref<SpaceRsp>::share(ack);
    if (isComplete()) complete(manager);
}

void SpaceRequest::acknowledge(SpaceNack* nack, RequestManager* manager) {
    Core::LockGuard guard(m_lock.get());
    Core::Ref<SpaceRequest> self = Core::Ref<SpaceRequest>::share(this);
    if (isComplete()) return;
    m_response = Core::Ref<SpaceRsp>::share(nack);
    uint32_t before = m_completions;
    cancelChildren(manager);
    if (m_completions == before) complete(manager);
}

void SpaceRequest::acknowledge(SpaceRsp* response) {
    Core::LockGuard guard(m_lock.get());
    if (m_response) return;
    m_response = Core::Ref<SpaceRsp>::share(response);
    clearBackPointer();
    if (auto* sem = Core::fastCast<Core::Semaphore>(m_handler.get())) sem->give();
}

void SpaceRequest::wakeCaller() {
    if (auto* sem = Core::fastCast<Core::Semaphore>(m_handler.get())) {
        // A caller still spinning is woken at once, for nothing; one asleep
        // costs a system call, shared with the others this turn answers.
        if (sem->hasForeverSleeper())
            Core::AfterTurn::wake(sem);
        else
            sem->give();
    } else if (auto* handler = dynamic_cast<Core::ObjectHandler*>(m_handler.get())) {
        Core::Ref<AsyncResponse> rsp(new AsyncResponse(this));
        // The caller's handler is called on the space's own thread, never on
        // a thread that runs the space's work in its place.
        Core::Actor* inlineRun = Core::InlineRun::running();
        if (inlineRun && !handler->runsOnAnyThread()) {
            inlineRun->handOver(handler, rsp.get(), handler->getDefaultPriority());
            return;
        }
        // Nobody could act on a refusal here; the caller's handler owns it.
        (void)handler->handleObject(rsp.get(), handler->getDefaultPriority());
    }
}

void SpaceRequest::removeFromManager(RequestManager* manager) {
    if (!manager || m_isSelfManaged || !m_message || !m_message->getRequestId()) return;
    (void)manager->removeRequest(m_message->getRequestId());
}

void SpaceRequest::complete(RequestManager* manager) {
    XQ_ASSERT(! hasChildRequest());
    Core::Ref<SpaceRequest> self = Core::Ref<SpaceRequest>::share(this);
    ++m_completions;
    if (m_stopwatch) {
        stopStopwatch();
        if (m_response && !m_noStats && manager)
            manager->recordClientStats(m_response.get(), getElapsedMicros());
    }
    clearBackPointer();
    wakeCaller();
    removeFromManager(manager);
    if (m_parent) {
        Core::Ref<SpaceRequest> parent = Core::Ref<SpaceRequest>::share(m_parent);
        parent->completeChildRequest(this, manager);
        (void)parent->notifyChildComplete(manager);
        m_parent = nullptr;
    }
}

void SpaceRequest::cleanup(RequestManager* manager) {
    XQ_ASSERT(! hasChildRequest());
    Core::Ref<SpaceRequest> self = Core::Ref<SpaceRequest>::share(this);
    m_response = nullptr;
    removeFromManager(manager);
    if (m_parent) {
        Core::Ref<SpaceRequest> parent = Core::Ref<SpaceRequest>::share(m_parent);
        parent->cleanupChildRequest(this, manager);
        if (!parent->hasChildRequest()) parent->cleanup(manager);
    }
}

void SpaceRequest::removeChild(SpaceRequest* child) {
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (it->get() == child) {
            m_children.erase(it);
            break;
        }
    }
}

void SpaceRequest::completeChildRequest(SpaceRequest* child, RequestManager*) {
    Core::Ref<SpaceRequest> keep = Core::Ref<SpaceRequest>::share(child);
    removeChild(child);
    child->m_parent = nullptr;
}

void SpaceRequest::cleanupChildRequest(SpaceRequest* child, RequestManager*) {
    Core::Ref<SpaceRequest> keep = Core::Ref<SpaceRequest>::share(child);
    removeChild(child);
    child->m_parent = nullptr;
}

Core::Ref<Core::Exception> SpaceRequest::notifyChildComplete(RequestManager* manager) {
    if (isComplete()) complete(manager);
    return nullptr;
}

void SpaceRequest::resetChildren(RequestManager* manager) {
    Core::Ref<SpaceRequest> self = Core::Ref<SpaceRequest>::share(this);
    while (!m_children.empty()) {
        Core::Ref<SpaceRequest> child = *m_children.begin();
        child->reset(manager);
        // A child whose reset kept it in the set would loop for ever.
        removeChild(child.get());
    }
}

void SpaceRequest::cancelChildren(RequestManager* manager) {
    Core::Ref<SpaceRequest> self = Core::Ref<SpaceRequest>::share(this);
    while (!m_children.empty()) {
        Core::Ref<SpaceRequest> child = *m_children.begin();
        child->cancel(manager);
        removeChild(child.get());
    }
}

void SpaceRequest::reset(RequestManager* manager) {
    Core::LockGuard guard(m_lock.get());
    Core::Ref<SpaceRequest> self = Core::Ref<SpaceRequest>::share(this);
    m_protocolLives = m_initialProtocolLives;
    m_spaceLives = m_initialSpaceLives;
    m_retryOnChildComplete = false;
    m_isWaitingOnLock = false;
    resetChildren(manager);
    cleanup(manager);
}

void SpaceRequest::cancel(RequestManager* manager) {
    Core::LockGuard guard(m_lock.get());
    Core::Ref<SpaceRequest> self = Core::Ref<SpaceRequest>::share(this);
    uint32_t before = m_completions;
    cancelChildren(manager);
    if (m_completions == before) complete(manager);
}

namespace {

// The last answered request of this thread (releaseLater).
thread_local Core::Ref<SpaceRequest> t_answered;

}  // namespace

void SpaceRequest::releaseLater(SpaceRequest* request) { t_answered = Core::Ref<SpaceRequest>::share(request); }

Core::Ref<Core::Exception> SpaceRequest::block() { return block(-1); }

Core::Ref<Core::Exception> SpaceRequest::block(int32_t ms) {
    auto* sem = Core::fastCast<Core::Semaphore>(m_handler.get());
    if (!sem) return nullptr;
    // The answer may wait on a follow-up this thread still holds back.
    Core::AfterTurn::runDeferred();
    t_answered = nullptr;
    Core::Ref<Core::Exception> err = sem->take(ms);
    if (err) {
        XQ_TRACE(err);
        return err;
    }
    return nullptr;
}

void SpaceRequest::addChild(SpaceRequest* child) {
    child->m_parent = this;
    m_children.insert(Core::Ref<SpaceRequest>::share(child));
}

void SpaceRequest::startStopwatch() {
    m_stopwatch = true;
    wallClock(m_startSec, m_startNsec);
}

void SpaceRequest::stopStopwatch() {
    m_stopwatch = false;
    wallClock(m_stopSec, m_stopNsec);
}

int64_t SpaceRequest::getElapsedMicros() const {
    return (m_stopSec - m_startSec) * 1000000 + (m_stopNsec - m_startNsec) / 1000;
}

void SpaceRequest::streamOut(std::ostream& out, Core::Format format, int indent) const {
    std::string I(static_cast<size_t>(indent < 0 ? 0 : indent), '\t');
    out << I << "<SpaceRequest>\n";
    if (m_message) {
        out << I << "\t<space_req type='" << m_message->getCommonType().getName() << "'>\n";
        m_message->streamOut(out, format, indent + 2);
        out << "\n" << I << "\t</space_req>\n";
    }
    if (m_parent) {
        out << I << "\t<space_req>\n";
        m_parent->streamOut(out, format, indent + 2);
        out << "\n" << I << "\t</space_req>\n";
    }
    if (!m_children.empty()) out << I << "\t<child_count> " << m_children.size() << "</child_count>\n";
    auto flag = [&](const char* name, bool v) {
        out << I << "\t<" << name << "> " << (v ? "true" : "false") << " </" << name << ">\n";
    };
    flag("is_retry", m_isRetry);
    flag("remove_on_revisit", m_removeOnRevisit);
    flag("is_local_client", m_isLocalClient);
    flag("is_tried", m_isTried);
    flag("retry_on_child_complete", m_retryOnChildComplete);
    flag("is_self_managed", m_isSelfManaged);
    flag("is_waiting_on_lock", m_isWaitingOnLock);
    out << I << "</SpaceRequest>\n";
}
