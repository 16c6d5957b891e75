#pragma once

#include <cstdint>

#include "common/space/main/EntryLock.h"

// An entry lock as the older (2.0) stored entries hold it: a creation second,
// the tuple and the lock id, kept in fields of its own. The inherited fields
// stay at the defaults of an empty lock; the inherited dump and fromMap see
// only those.
class EntryLock20 : public EntryLock {
public:
    EntryLock20();
    ~EntryLock20() override;

    // A lock of the id and the tuple (both shared) stamped with the current
    // second since the epoch.
    static Core::Ref<EntryLock20> create(Core::ResourceId* lockId, Core::Tuple* tuple);

    const Core::Type& getCommonType() const override { return TYPE; }
    // Object "EntryLock20": timestamp, lock id, tuple.
    void serialize(Core::Encoder& encoder) const override;
    // 0, or -1 for another name, another tag, or a missing lock id or tuple.
    int32_t deserialize(Core::Decoder& decoder) override;
    // "lock_timestamp", "key_tuple" and "entry_lock_id".
    Core::Ref<Core::Map> toMap() const override;

    int64_t getTimestamp() const { return m_timestamp; }
    Core::ResourceId* getLockId20() const { return m_lockId.get(); }
    Core::Tuple* getTuple20() const { return m_tuple.get(); }

    static const Core::Type TYPE;
    static const Core::TClass<EntryLock20> CLASS;

private:
    int64_t m_timestamp;
    Core::Ref<Core::Tuple> m_tuple;
    Core::Ref<Core::ResourceId> m_lockId;
};
