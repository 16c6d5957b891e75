#include "common/space/main/operation/OpResult.h"

OpResult::OpResult()
    : m_prevInstanceNum(-1),
      m_pendingStep(NO_STEP),
      m_isApplied(false),
      m_isLoadedOnMiss(false),
      m_doPersist(true),
      m_isPivot(false) {}

OpResult::OpResult(SpaceReq* request) : OpResult() { m_request = Core::Ref<SpaceReq>::share(request); }

OpResult::~OpResult() = default;

void OpResult::setEntry(StoredEntry* stored, Entry* entry) {
    if (m_storedEntry.get() != stored) m_storedEntry = Core::Ref<StoredEntry>::share(stored);
    if (m_entry.get() != entry) m_entry = Core::Ref<Entry>::share(entry);
}

void OpResult::setEntry(const EntryManager* manager, StoredEntry* stored, bool force) {
    if (m_storedEntry.get() != stored) m_storedEntry = Core::Ref<StoredEntry>::share(stored);
    if (!stored || (stored->isNull() && !force) || !manager) return;
    m_entry = manager->toEntry(stored);
}

void OpResult::setOldEntry(const EntryManager* manager, StoredEntry* stored) {
    if (m_oldStoredEntry.get() != stored) m_oldStoredEntry = Core::Ref<StoredEntry>::share(stored);
    if (!stored || stored->isNull() || !manager) {
        m_oldEntry = nullptr;
        return;
    }
    m_oldEntry = manager->toEntry(stored);
}
