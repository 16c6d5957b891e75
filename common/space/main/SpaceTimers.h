#pragma once

#include <cstdint>
#include <vector>

#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceDef.h"
#include "core/concurrency/Mutex.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/model/ObjectHandler.h"
#include "core/time/Timer.h"

class TimerMsg;

// The periodic timers of one space, each posting its TimerMsg to the
// space's actor at level 1 one period at a time (the actor re-arms it after
// the work). Which kinds a space has follows from what the space is; none
// is armed until start.
//
//   SpaceTimers timers;
//   timers.create(actor, SpaceComponents::USER_SPACE, def, false);
//   timers.start(1000, 100, 5000, 180000);    // the space's start
//   timers.cancel();                           // stop and reset: all of them
class SpaceTimers {
public:
    // The kinds a space of this kind and definition has, in arming order;
    // statsSpace marks the space-statistics system space.
    static std::vector<uint32_t> kindsFor(SpaceComponents::Kind kind, const SpaceDef* def, bool statsSpace);

    SpaceTimers();
    ~SpaceTimers();
    SpaceTimers(const SpaceTimers&) = delete;
    SpaceTimers& operator=(const SpaceTimers&) = delete;

    // Makes the timers (disarmed), replacing earlier ones (cancelled).
    void create(Core::ObjectHandler* actor, SpaceComponents::Kind kind, const SpaceDef* def, bool statsSpace);
    // Arms each timer once with the interval of its kind: the statistics
    // timers first, then the entry, persist and consistency timers.
    Core::Ref<Core::Exception> start(int32_t entryMs, int32_t persistMs, int32_t statsMs,
                                     int32_t consistencyMs, int32_t statsLogMs = 60000);
    // Cancels every timer, also withdrawing a tick still queued.
    void cancel();

    std::vector<uint32_t> getKinds() const;
    // The timer of a kind; null when the space has none.
    Core::Ref<Core::Timer> getTimer(uint32_t kind) const;
    bool isAnyActive() const;

private:
    struct Entry {
        uint32_t kind;
        Core::Ref<TimerMsg> message;
        Core::Ref<Core::Timer> timer;
    };
    Core::Ref<Core::Mutex> m_lock;
    std::vector<Entry> m_timers;
};
