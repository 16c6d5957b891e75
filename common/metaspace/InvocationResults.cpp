#include "common/metaspace/InvocationResults.h"

#include "core/concurrency/Lock.h"
#include "core/time/Clock.h"

InvocationResults::InvocationResults(Clock clock)
    : m_clock(std::move(clock)), m_resultsLock(new Core::Mutex()) {}

int64_t InvocationResults::now() const { return m_clock ? m_clock() : Core::Clock::getTime(); }

bool InvocationResults::isHandled(Core::ResourceId* requestId, Core::Ref<Core::Object>& result) {
    const Core::TRef<Core::ResourceId> key(Core::Ref<Core::ResourceId>::share(requestId));
    Core::LockGuard guard(m_resultsLock.get());
    if (Stamped* found = m_results.find(key)) {
        result = found->m_second;
        return true;
    }
    m_results.insert(key, Stamped(now(), Core::Ref<Core::Object>()));
    return false;
}

void InvocationResults::saveResult(Core::ResourceId* requestId, Core::Object* result) {
    const Core::TRef<Core::ResourceId> key(Core::Ref<Core::ResourceId>::share(requestId));
    Core::LockGuard guard(m_resultsLock.get());
    m_results.insert(key, Stamped(now(), Core::Ref<Core::Object>::share(result)));
}

void InvocationResults::expireResult() {
    const int64_t limit = now() - EXPIRY_AGE_MS;
    Core::LockGuard guard(m_resultsLock.get());
    ResultMap::Iter it;
    m_results.begin(it);
    // Entries stand in the order of their last insert, so the walk stops at
    // the first one young enough to stay.
    while (!it.isEnd() && it.value().m_first <= limit) {
        if (it.value().m_second)
            m_results.erase(it);  // leaves it at the next entry
        else
            m_results.next(it);
    }
}

uint64_t InvocationResults::size() const {
    Core::LockGuard guard(m_resultsLock.get());
    return m_results.size();
}
