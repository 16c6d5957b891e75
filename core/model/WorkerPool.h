#pragma once

#include <atomic>
#include <cstdint>

#include "core/collection/TList.h"
#include "core/lang/StringValue.h"
#include "core/model/ObjectHandler.h"
#include "core/model/PriorityQueue.h"
#include "core/model/Worker.h"

namespace Core {

// Spreads objects over workers that share one queue: the first idle worker
// takes the next object, in arrival order.
//
//   Ref<WorkerPool> pool(new WorkerPool());
//   for (int i = 0; i < 4; ++i) {
//       Ref<MyWorker> w(new MyWorker());
//       XQ_RETURN_IF_ERROR(pool->addWorker(w.get()));   // starts it
//   }
//   pool->handleObject(job.get(), 0);
//   pool->stop();   // everything posted before is handled first
class WorkerPool : public ObjectHandler {
public:
    WorkerPool();
    // Stops every worker still running, after the backlog, as stop does.
    ~WorkerPool() override;

    const Type& getCommonType() const override { return TYPE; }

    // Keeps the worker, gives it the shared queue and starts it; a worker that
    // fails to start stays in the pool and its error comes back.
    Ref<Exception> addWorker(Worker* worker);
    // Queues the object at level 0 whatever the level given; "actor_stopped"
    // once the pool is stopping.
    Ref<Exception> handleObject(Object* object, int32_t priority) override;
    // Objects given to a pool cannot be withdrawn.
    void cancelObject(Object* object) override;
    int32_t getDefaultPriority() const override;
    // Only queues.
    bool runsOnAnyThread() const override { return true; }

    // Refuses new objects, then ends every worker after the backlog.
    virtual void stop();
    // Ends the running workers once what is queued before them is handled, and
    // empties the pool.
    void stopWorkers();

    const Ref<PriorityQueue>& getQueue() const { return m_queue; }
    uint64_t getWorkerCount() const { return m_workers.size(); }
    int32_t getState() const { return m_state.load(); }
    const StringValue& getModuleName() const { return m_moduleName; }
    void setModuleName(const StringValue& name) { m_moduleName = name; }

    static const Type TYPE;
    static const TClass<WorkerPool> CLASS;

protected:
    TList<TRef<Worker>> m_workers;
    Ref<PriorityQueue> m_queue;
    StringValue m_moduleName;
    // 0 accepting, 2 stopping, 3 stopped; read by posting threads.
    std::atomic<int32_t> m_state;
};

}  // namespace Core
