#pragma once

#include <cstdint>
#include <functional>

#include "core/collection/TLinkedHashTable.h"
#include "core/collection/TPair.h"
#include "core/concurrency/Mutex.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/services/basic/ResourceId.h"

// The saved results of member invocations of a metaspace, by request id, so
// that a request sent again (after a time-out or a view change) is answered
// with the first run's result and never runs twice. An entry is running from
// the first lookup until its result is saved; saved results are dropped by
// the metaspace actor's periodic expiry once they are EXPIRY_AGE_MS old.
class InvocationResults {
public:
    // Age a saved result must reach before an expiry run drops it.
    static const int64_t EXPIRY_AGE_MS = 60;
    // Period of the expiry runs, kept by the metaspace actor's timer.
    static const int64_t EXPIRY_PERIOD_MS = 60000;

    typedef std::function<int64_t()> Clock;
    typedef Core::TPair<int64_t, Core::Ref<Core::Object> > Stamped;
    typedef Core::TLinkedHashMap<Core::TRef<Core::ResourceId>, Stamped> ResultMap;

    // The clock gives milliseconds; the monotonic clock by default.
    explicit InvocationResults(Clock clock = Clock());

    // True when the id is known; result then receives the saved result,
    // null while the first run goes on. A new id is recorded as running and
    // answers false, so of two workers asking at once exactly one runs it.
    bool isHandled(Core::ResourceId* requestId, Core::Ref<Core::Object>& result);
    // Stores the outcome under the id with the current time (an entry the
    // table never saw is added).
    void saveResult(Core::ResourceId* requestId, Core::Object* result);
    // Drops the saved results at least EXPIRY_AGE_MS old; running entries
    // stay however old they are.
    void expireResult();

    uint64_t size() const;

private:
    int64_t now() const;

    Clock m_clock;
    Core::Ref<Core::Mutex> m_resultsLock;
    ResultMap m_results;
};
