#pragma once

#include <cstdint>

#include "common/space/main/Entry.h"
#include "common/space/main/EntryManager.h"
#include "common/space/main/StoredEntry.h"
#include "common/space/main/message/SpaceReq.h"
#include "common/space/main/message/SpaceUpdate.h"
#include "core/lang/Object.h"

// The outcome of one request on the member that owns its key: filled by the
// entry store, read to build the answer, the update and the next step. Used
// on the space's actor only; never sent.
class OpResult : public Core::Object {
public:
    enum PendingStep : int32_t {
        NO_STEP = 0,
        NEXT_LOG_NUM = 1,    // the next global log number
        ROUTE_ANSWER = 2,    // the answer to a routing or logging write
    };

    OpResult();
    explicit OpResult(SpaceReq* request);
    ~OpResult() override;

    // Holds stored and entry as given.
    void setEntry(StoredEntry* stored, Entry* entry);
    // Holds stored and exports it as the entry; a missing stored entry, or
    // one marked null unless forced, leaves the entry as it was.
    void setEntry(const EntryManager* manager, StoredEntry* stored, bool force);
    // Holds stored as the old one and exports it; none, or one marked null,
    // leaves no old entry.
    void setOldEntry(const EntryManager* manager, StoredEntry* stored);

    Core::Ref<SpaceReq> m_request;
    Core::Ref<SpaceReq> m_pendingRequest;
    Core::Ref<SpaceUpdate> m_update;
    Core::Ref<StoredEntry> m_storedEntry;
    Core::Ref<StoredEntry> m_oldStoredEntry;
    Core::Ref<Entry> m_entry;
    Core::Ref<Entry> m_oldEntry;
    int32_t m_prevInstanceNum;
    int32_t m_pendingStep;
    bool m_isApplied;
    bool m_isLoadedOnMiss;
    bool m_doPersist;
    bool m_isPivot;
    // The failure of an asynchronous step this result waited for.
    Core::Ref<Core::Exception> m_exception;
};
