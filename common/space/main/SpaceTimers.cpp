#include "common/space/main/SpaceTimers.h"

#include "common/space/main/SpaceActor.h"
#include "common/space/main/message/TimerMsg.h"
#include "core/concurrency/Lock.h"

std::vector<uint32_t> SpaceTimers::kindsFor(SpaceComponents::Kind kind, const SpaceDef* def, bool statsSpace) {
    std::vector<uint32_t> kinds;
    const bool plain = kind == SpaceComponents::USER_SPACE;
    if (plain) kinds.push_back(SpaceActor::STATS_TIMER);
    if (statsSpace) kinds.push_back(SpaceActor::STATS_HISTORY_TIMER);
    kinds.push_back(SpaceActor::ENTRY_TIMER);
    if (def && def->getPersistenceType() == SpaceDef::SHARED_ALL &&
        def->getPersistencePolicy() == SpaceDef::PERSISTENCE_ASYNC)
        kinds.push_back(SpaceActor::PERSIST_TIMER);
    if (def && def->getPersistenceType() == SpaceDef::SHARED_NOTHING) kinds.push_back(SpaceActor::SN_PERSIST_TIMER);
    if (plain) kinds.push_back(SpaceActor::CONSISTENCY_TIMER);
    return kinds;
}

SpaceTimers::SpaceTimers() : m_lock(new Core::Mutex()) {}

SpaceTimers::~SpaceTimers() { cancel(); }

void SpaceTimers::create(Core::ObjectHandler* actor, SpaceComponents::Kind kind, const SpaceDef* def,
                         bool statsSpace) {
    cancel();
    std::vector<Entry> timers;
    for (uint32_t k : kindsFor(kind, def, statsSpace)) {
        Entry entry{k, Core::Ref<TimerMsg>(new TimerMsg(k, nullptr)), nullptr};
        entry.timer = Core::Ref<Core::Timer>(new Core::Timer(actor, entry.message.get(), 1));
        entry.message->setTimer(entry.timer.get());
        timers.push_back(entry);
    }
    Core::LockGuard guard(m_lock.get());
    m_timers.swap(timers);
}

Core::Ref<Core::Exception> SpaceTimers::start(int32_t entryMs, int32_t persistMs, int32_t statsMs,
                                              int32_t consistencyMs, int32_t statsLogMs) {
    Core::LockGuard guard(m_lock.get());
    for (Entry& entry : m_timers) {
        int32_t ms = entryMs;
        switch (entry.kind) {
            case SpaceActor::PERSIST_TIMER:
            case SpaceActor::SN_PERSIST_TIMER: ms = persistMs; break;
            case SpaceActor::STATS_TIMER: ms = statsMs; break;
            case SpaceActor::STATS_HISTORY_TIMER: ms = statsLogMs; break;
            case SpaceActor::CONSISTENCY_TIMER: ms = consistencyMs; break;
            default: break;
        }
        if (entry.timer->isActive()) continue;
        XQ_RETURN_IF_ERROR(entry.timer->start(ms, false));
    }
    return nullptr;
}

void SpaceTimers::cancel() {
    std::vector<Entry> timers;
    {
        Core::LockGuard guard(m_lock.get());
        timers = m_timers;
    }
    for (Entry& entry : timers) entry.timer->cancel();
}

std::vector<uint32_t> SpaceTimers::getKinds() const {
    Core::LockGuard guard(m_lock.get());
    std::vector<uint32_t> kinds;
    for (const Entry& entry : m_timers) kinds.push_back(entry.kind);
    return kinds;
}

Core::Ref<Core::Timer> SpaceTimers::getTimer(uint32_t kind) const {
    Core::LockGuard guard(m_lock.get());
    for (const Entry& entry : m_timers)
        if (entry.kind == kind) return entry.timer;
    return nullptr;
}

bool SpaceTimers::isAnyActive() const {
    Core::LockGuard guard(m_lock.get());
    for (const Entry& entry : m_timers)
        if (entry.timer->isActive()) return true;
    return false;
}
