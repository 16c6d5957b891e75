#pragma once

#include <functional>
#include <vector>

#include "core/lang/Ref.h"

namespace Core {

class Semaphore;

// Work that an actor's object gives rise to but that need not hold up the
// actor: a follow-up message nobody waits for. Deferred while the thread
// holds the actor's turn, it runs once the turn is given back, so that the
// next object (a caller's next request, woken by this one) is not kept
// waiting behind a system call.
//
//   AfterTurn::Batch batch;      // before the turn is taken
//   ... take the turn, run objects, give the turn back ...
//   batch.run();                 // what they deferred, in order
class AfterTurn {
public:
    class Batch {
    public:
        Batch();
        // Runs what is still deferred.
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Runs the deferred actions in the order they came; the batch stays
        // open for more.
        void run();

    private:
        friend class AfterTurn;
        Batch* m_outer;
        std::vector<std::function<void()>> m_actions;
        std::vector<Ref<Semaphore>> m_sleepers;
    };

    // Runs action when the innermost open batch of this thread runs, or now
    // when none is open.
    static void defer(std::function<void()> action);
    // Gives sleeper, a semaphore a caller sleeps on without limit, when the
    // innermost open batch runs (now when none is open), together with the
    // other sleepers the batch collected: its thread then makes a wake-up
    // or two for them and the woken callers make the rest
    // (Semaphore::giveAll).
    static void wake(Semaphore* sleeper);
    // Runs what this thread deferred so far, now: for a thread about to wait
    // on an answer that may need it.
    static void runDeferred();
};

}  // namespace Core
