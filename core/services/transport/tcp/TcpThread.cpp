#include "core/services/transport/tcp/TcpThread.h"

#include "core/services/transport/tcp/Tcp.h"
#include "core/system/Log.h"

namespace Core {

namespace {
const StringValue MODULE("transport");
const int32_t STOP_WAIT_MS = 500;
const int32_t PASS_MS = 100;
}  // namespace

TcpThread::TcpThread(Tcp* tcp)
    : m_tcp(tcp), m_semaphore(new Semaphore()), m_stop(false), m_started(false) {}

TcpThread::~TcpThread() = default;

void TcpThread::run() {
    m_started = true;
    while (!m_stop.load()) {
        if (m_tcp->getSocketCount() == 0 && m_tcp->getListenSocketCount() == 0) {
            // Nothing to poll: wait for a registration or the stop, at most a pass.
            m_tcp->waitForWork(PASS_MS);
            continue;
        }
        // A failed wait is retried by the next turn.
        m_tcp->select(PASS_MS);
    }
    m_semaphore->give();
}

Ref<Exception> TcpThread::stop() {
    Thread::stop();
    m_stop = true;
    m_tcp->wakeUp();
    // A thread that never ran has nothing to wait for.
    if (getState() == IDLE && !m_started.load()) return nullptr;
    if (!m_semaphore->tryTake(STOP_WAIT_MS)) {
        XQ_LOG(MODULE, LogDefs::FINE, "tcp did not cleanup properly");
        return nullptr;
    }
    // The loop has ended: joining returns at once and frees the thread.
    join();
    // Hand the unit back so that a second stop does not wait in vain.
    m_semaphore->give();
    return nullptr;
}

}  // namespace Core
