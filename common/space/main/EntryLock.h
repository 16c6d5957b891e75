#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/collection/Map.h"
#include "core/collection/Tuple.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/ResourceId.h"

// The record that says one entry is locked: the holder's lock id, the locked
// entry's tuple, the time-out, the local expiry schedule, how many completed
// locks the holder has and whether the time-out already fired. The entry
// store owns and changes it on its space's thread; entries carry copies in
// their serialised and map forms.
class EntryLock : public Core::Object {
public:
    // Empty, to be filled by deserialize or fromMap.
    EntryLock();
    // Shares the id and the tuple; ttl in milliseconds, -1 for never.
    EntryLock(Core::ResourceId* lockId, Core::Tuple* tuple, int64_t ttl);
    ~EntryLock() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Object "EntryLock": lock id, tuple, ttl, count, flag, debug info. The
    // expire time is a local schedule and never travels.
    void serialize(Core::Encoder& encoder) const override;
    // 0, or -1 when the object, the lock id or the tuple is missing or a
    // field has another tag. A shorter form reads with the defaults.
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // "lock_ttl", "key_tuple" and "entry_lock_id".
    virtual Core::Ref<Core::Map> toMap() const;
    // Reads the lock id and the tuple only (an object of another class, or a
    // missing key, gives none); ttl, count, flag and debug info stay.
    virtual void fromMap(Core::Map* map);

    Core::ResourceId* getLockId() const { return m_lockId.get(); }
    Core::Tuple* getTuple() const { return m_tuple.get(); }
    int64_t getTtl() const { return m_ttl; }
    int64_t getExpireTime() const { return m_expireTime; }
    void setExpireTime(int64_t expireTime) { m_expireTime = expireTime; }
    int32_t getLockCount() const { return m_lockCount; }
    // A new hold (any count but 0) means the fired time-out no longer applies.
    void setLockCount(int32_t count) {
        m_lockCount = count;
        if (count != 0) m_isExpired = false;
    }
    bool isExpired() const { return m_isExpired; }
    void setExpired(bool expired) { m_isExpired = expired; }
    const Core::StringValue& getDebugInfo() const { return m_debugInfo; }
    void setDebugInfo(const Core::StringValue& info) { m_debugInfo = info; }

    static const Core::Type TYPE;
    static const Core::TClass<EntryLock> CLASS;

private:
    int64_t m_ttl;
    int64_t m_expireTime;
    Core::Ref<Core::ResourceId> m_lockId;
    Core::Ref<Core::Tuple> m_tuple;
    Core::StringValue m_debugInfo;
    int32_t m_lockCount;
    bool m_isExpired;
};
