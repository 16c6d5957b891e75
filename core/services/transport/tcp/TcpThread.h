#pragma once

#include <atomic>

#include "core/concurrency/Semaphore.h"
#include "core/concurrency/Thread.h"

namespace Core {

class Tcp;

// The poll thread of one socket registry: runs poll passes until stopped.
class TcpThread : public Thread {
public:
    explicit TcpThread(Tcp* tcp);
    ~TcpThread() override;

    void run() override;
    // Asks the loop to end and waits up to 500 ms for it; does not fail.
    Ref<Exception> stop();
    bool isStopping() const { return m_stop.load(); }

private:
    Tcp* m_tcp;
    Ref<Semaphore> m_semaphore;
    std::atomic<bool> m_stop;
    std::atomic<bool> m_started;
};

}  // namespace Core
