#include "core/model/AfterTurn.h"

#include "core/concurrency/Semaphore.h"

namespace Core {

namespace {
thread_local AfterTurn::Batch* t_batch = nullptr;
}  // namespace

AfterTurn::Batch::Batch() : m_outer(t_batch) { t_batch = this; }

AfterTurn::Batch::~Batch() {
    run();
    t_batch = m_outer;
}

void AfterTurn::Batch::run() {
    // Taken out before they run: an action may defer more (run in this pass
    // too) or run the batch again on its way to a blocking wait, and each
    // action runs once.
    while (!m_actions.empty() || !m_sleepers.empty()) {
        if (!m_sleepers.empty()) {
            std::vector<Ref<Semaphore>> sleepers;
            sleepers.swap(m_sleepers);
            Semaphore::giveAll(std::move(sleepers));
        }
        std::vector<std::function<void()>> actions;
        actions.swap(m_actions);
        for (std::function<void()>& action : actions) action();
    }
}

void AfterTurn::runDeferred() {
    if (t_batch) t_batch->run();
}

void AfterTurn::wake(Semaphore* sleeper) {
    if (!sleeper) return;
    if (t_batch) t_batch->m_sleepers.push_back(Ref<Semaphore>::share(sleeper));
    else sleeper->give();
}

void AfterTurn::defer(std::function<void()> action) {
    if (t_batch) t_batch->m_actions.push_back(std::move(action));
    else action();
}

}  // namespace Core
