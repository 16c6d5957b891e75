#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "core/collection/Vector.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

// The statistics a member keeps of one space it holds: the record's
// identity and, for the statistics log, a history of snapshots (oldest
// first). A snapshot is itself a SpaceStats of the same identity holding a
// time stamp, the cumulative operation count at that time and, once moved
// out by takeHistory, its lap figures.
class SpaceStats : public Core::Object {
public:
    SpaceStats(const Core::StringValue& spaceName = Core::StringValue(),
               const Core::StringValue& memberId = Core::StringValue())
        : m_spaceName(spaceName), m_memberId(memberId) {}
    ~SpaceStats() override;

    const Core::StringValue& getSpaceName() const { return m_spaceName; }
    // The member's id in text form.
    const Core::StringValue& getMemberId() const { return m_memberId; }
    // Zeroes the resettable counters; counts how often it was asked.
    void reset() { m_resets.fetch_add(1); }
    int64_t getResetCount() const { return m_resets.load(); }
    // How many of the space's entries the member holds as their owner,
    // replicas not counted, as the member last published it.
    int64_t getOriginalCount() const { return m_originalCount.load(); }
    void setOriginalCount(int64_t count) { m_originalCount.store(count); }

    // The field names of a record in "$space_stats".
    static const char* const STAT_SPACE_NAME;         // "space_name"
    static const char* const STAT_MEMBER_ID;          // "member_id"
    static const char* const STAT_SEEDER_ORIG_COUNT;  // "original_count"

    // ---- Snapshot figures ----
    int64_t getTime() const { return m_time; }
    int64_t getOperations() const { return m_operations; }
    // Time and operations from this snapshot to the next one.
    int64_t getLapTime() const { return m_lapTime; }
    int64_t getLapOperations() const { return m_lapOperations; }

    // ---- History ----
    // Appends a snapshot taken at timeMs with the cumulative operation count.
    void addSnapshot(int64_t timeMs, int64_t operations);
    size_t getHistorySize() const;
    // Appends every snapshot but the newest to out, oldest first, each with
    // its lap figures up to the following snapshot; the newest stays as the
    // base of the next run. Fewer than two snapshots move nothing. Exclusive
    // with addSnapshot, which the space's own actor calls.
    Core::Ref<Core::Exception> takeHistory(Core::Vector* out);

private:
    Core::StringValue m_spaceName;
    Core::StringValue m_memberId;
    std::atomic<int64_t> m_resets{0};
    std::atomic<int64_t> m_originalCount{0};
    int64_t m_time = 0;
    int64_t m_operations = 0;
    int64_t m_lapTime = 0;
    int64_t m_lapOperations = 0;
    mutable std::mutex m_historyLock;
    std::deque<Core::Ref<SpaceStats>> m_history;
};
