#pragma once

#include <cstdint>

#include "common/space/main/Entry.h"
#include "common/space/main/EntryLock.h"
#include "common/space/main/StoredEntry.h"
#include "core/lang/Object.h"

// The entry store of one space on one member. This form holds only the
// conversions between the stored and the exported form of an entry.
class EntryManager : public Core::Object {
public:
    EntryManager();
    ~EntryManager() override;

    // A new entry exporting stored with lock: its TTL (what is left of it in
    // milliseconds when it has an expiry time, at least 1000), identity,
    // tuple (shared), file location, flags, instance number and states.
    Core::Ref<Entry> toEntry(StoredEntry* stored, EntryLock* lock) const;
    // The same with the lock the store holds for the tuple (none here).
    Core::Ref<Entry> toEntry(StoredEntry* stored) const;
    // A new stored entry from entry in view viewNum, as copy instanceNum;
    // no expiry time.
    Core::Ref<StoredEntry> toStoredEntry(Entry* entry, uint32_t viewNum, uint32_t instanceNum) const;
};
