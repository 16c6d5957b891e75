#include "core/model/WorkerPool.h"

#include "core/system/Log.h"
#include "core/lang/CoreErrors.h"
#include "core/model/Stop.h"

namespace Core {

const Type WorkerPool::TYPE("WorkerPool");
const TClass<WorkerPool> WorkerPool::CLASS(WorkerPool::TYPE);

namespace {

// How long stopWorkers waits on one worker before it looks again whether a
// stop object went to a worker that someone else had already stopped.
constexpr int32_t STOP_RECHECK_MS = 100;

}  // namespace

WorkerPool::WorkerPool() : m_queue(new PriorityQueue(NO_LIMIT, 3)), m_state(0) {}

WorkerPool::~WorkerPool() {
    // A worker left to its own destructor would post its stop on the shared
    // queue and wait for it, while another worker may take it: stop them all
    // here, where every stop object is counted.
    WorkerPool::stop();
}

Ref<Exception> WorkerPool::addWorker(Worker* worker) {
    m_workers.push_back(TRef<Worker>(Ref<Worker>::share(worker)));
    if (worker->getQueue() != m_queue) worker->setQueue(m_queue);
    XQ_RETURN_IF_ERROR(worker->start());
    return nullptr;
}

Ref<Exception> WorkerPool::handleObject(Object* object, int32_t /*priority*/) {
    if (m_state.load() >= 2) return XQ_ERROR(CoreErrors::ACTOR_STOPPED, StringValue());
    XQ_RETURN_IF_ERROR(m_queue->enqueue(object, 0));
    return nullptr;
}

void WorkerPool::cancelObject(Object*) {}

int32_t WorkerPool::getDefaultPriority() const { return 0; }

void WorkerPool::stop() {
    m_state = 2;
    stopWorkers();
    m_state = 3;
}

void WorkerPool::stopWorkers() {
    // One stop object per running worker, behind everything already queued at
    // level 0: each worker takes one after the backlog and ends. Waiting on
    // the workers themselves means the pool returns as soon as the last ends.
    uint64_t running = 0;
    for (TRef<Worker>& worker : m_workers)
        if (worker->getState() == Actor::STARTED) ++running;
    for (uint64_t i = 0; i < running; ++i) {
        Ref<Stop> stopObject(new Stop());
        m_queue->enqueue(stopObject.get(), 0);
    }
    for (;;) {
        uint64_t stillRunning = 0;
        for (TRef<Worker>& worker : m_workers) {
            if (worker->getState() != Actor::STARTED) continue;
            if (Log::isEnabled(m_moduleName, LogDefs::FINE))
                Log::write(m_moduleName, LogDefs::FINE, XQ_FILE, __LINE__, "stopWorkers",
                          "!! waiting to stop worker " + worker->getThreadName().str());
            if (worker->waitForStop(STOP_RECHECK_MS)) ++stillRunning;
        }
        if (stillRunning == 0) break;
        // A worker stopped on its own may have taken a stop object meant for
        // another; top up while the backlog is shorter than the workers.
        if (m_queue->getObjectCount(0) < stillRunning) {
            Ref<Stop> stopObject(new Stop());
            m_queue->enqueue(stopObject.get(), 0);
        }
    }
    m_workers.clear();
}

}  // namespace Core
