#pragma once

namespace Core {

// Whether the calling thread has more work queued right behind what it is
// doing now (an actor with messages waiting). A send made meanwhile may then
// be left to a writer that gathers it with the sends that follow, instead
// of costing this thread a system call each: the next one is already due.
class MoreWork {
public:
    static bool isQueued() { return t_queued; }
    static void setQueued(bool queued) { t_queued = queued; }

private:
    static inline thread_local bool t_queued = false;
};

}  // namespace Core
