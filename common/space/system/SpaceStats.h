#pragma once

#include <atomic>
#include <cstdint>

#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

// The statistics a member keeps of one space it holds. Only the record's
// identity is here yet; the figures come with statistics collection.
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

private:
    Core::StringValue m_spaceName;
    Core::StringValue m_memberId;
    std::atomic<int64_t> m_resets{0};
    std::atomic<int64_t> m_originalCount{0};
};
