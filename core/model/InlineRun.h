#pragma once

#include <cstdint>

namespace Core {

class Actor;

// Lets a thread that hands objects to actors while it holds a lock run the
// work of the idle ones itself once it has let the lock go, instead of
// waking their threads: a wake-up costs the sender a system call and the
// object tens of microseconds on a virtual machine. Only actors that allow
// it (Actor::setRunsInline) are run so.
//
//   {
//       InlineRun::Scope deferred;           // declared before the lock
//       LockGuard guard(lock);
//       connection->deliver(...);            // an idle actor's object waits
//   }                                        // unlocked, then run here
class InlineRun {
public:
    // How many objects one drain runs for an actor at most; the rest goes to
    // the actor's thread, so a busy actor does not hold the delivering
    // thread.
    static constexpr uint32_t BUDGET = 64;

    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        bool m_outer;
    };

    // Marks the thread as running the actor's work in its place.
    class Running {
    public:
        explicit Running(Actor* actor);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        Actor* m_outer;
    };

    // Whether this thread is inside a scope (and not draining one).
    static bool isOpen();
    // The actor whose work this thread runs in its place now, if any.
    static Actor* running();
    // Called by an actor that left an object in its queue for this thread.
    static void defer(Actor* actor);
};

}  // namespace Core
