#include "core/model/AfterTurn.h"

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
    // An action may defer more (it runs with this batch still open): those
    // run in this pass too.
    for (size_t i = 0; i < m_actions.size(); ++i) {
        std::function<void()> action = std::move(m_actions[i]);
        action();
    }
    m_actions.clear();
}

void AfterTurn::runDeferred() {
    if (t_batch) t_batch->run();
}

void AfterTurn::defer(std::function<void()> action) {
    if (t_batch) t_batch->m_actions.push_back(std::move(action));
    else action();
}

}  // namespace Core
