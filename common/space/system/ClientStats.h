#pragma once

#include <cstdint>
#include <iosfwd>
#include <mutex>

#include "core/lang/Object.h"

// How long the requests this process issued on one space took: puts, gets
// (single gets and query or cursor results), takes, and gets that missed the
// in-memory store. The requester side adds to it each time a timed request
// completes. Each kind keeps its own lock so a put, a get and a take can be
// recorded at once; missed gets belong to the get lock.
class ClientStats : public Core::Object {
public:
    // One kind's figures. Totals are whole milliseconds; the microseconds not
    // yet carried into the total sit in remainderMicros.
    struct Figures {
        int64_t count = 0;
        int64_t totalMillis = 0;
        int32_t remainderMicros = 0;
        int64_t avgMicros = 0;
        int64_t minMicros = 0;  // 0: none yet
        int64_t maxMicros = 0;
    };

    ClientStats();
    ~ClientStats() override;

    // count operations that took micros together; nothing when count is 0.
    void addClientTotalPutMicros(int64_t micros, int32_t count);
    void addClientTotalTakeMicros(int64_t micros, int32_t count);
    // With miss the gets are also counted as misses.
    void addClientTotalGetMicros(int64_t micros, int32_t count, bool miss);
    // Back to an empty record.
    void reset();

    Figures getPut() const;
    Figures getGet() const;
    Figures getTake() const;
    // Misses keep no minimum or maximum.
    Figures getMiss() const;

    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

private:
    static void add(Figures& f, int64_t micros, int32_t count, bool minMax);

    mutable std::mutex m_putLock;
    mutable std::mutex m_getLock;
    mutable std::mutex m_takeLock;
    Figures m_put;
    Figures m_get;
    Figures m_take;
    Figures m_miss;
};
