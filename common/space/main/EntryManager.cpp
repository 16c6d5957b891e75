#include "common/space/main/EntryManager.h"

#include <ctime>

EntryManager::EntryManager() = default;

EntryManager::~EntryManager() = default;

Core::Ref<Entry> EntryManager::toEntry(StoredEntry* stored, EntryLock* lock) const {
    if (!stored) return nullptr;
    Core::Ref<Entry> entry(new Entry());
    int64_t ttl = stored->getTtl();
    if (stored->getExpireTime() != -1) {
        ttl = (stored->getExpireTime() - static_cast<int64_t>(std::time(nullptr))) * 1000;
        if (ttl <= 0) ttl = 1000;
    }
    entry->setTtl(ttl);
    entry->setDigest(stored->getDigest());
    entry->setHash(stored->getHash());
    entry->setEntryId(stored->getEntryId());
    entry->setRequestId(stored->getRequestId());
    entry->setValueTuple(stored->getValueTuple());
    entry->setFileData(stored->getFileData());
    entry->setNull(stored->isNull());
    entry->setSyncNull(stored->isSyncNull());
    entry->setLoaded(stored->isLoaded());
    entry->setInstanceNum(stored->getInstanceNum());
    entry->setWriteState(static_cast<Entry::WriteState>(stored->getWriteState()));
    entry->setLockState(static_cast<Entry::LockState>(stored->getLockState()));
    entry->setPersistState(static_cast<Entry::PersistState>(stored->getPersistState()));
    entry->setEntryLock(lock);
    return entry;
}

Core::Ref<Entry> EntryManager::toEntry(StoredEntry* stored) const { return toEntry(stored, nullptr); }

Core::Ref<StoredEntry> EntryManager::toStoredEntry(Entry* entry, uint32_t viewNum, uint32_t instanceNum) const {
    if (!entry) return nullptr;
    Core::Ref<StoredEntry> stored(new StoredEntry());
    stored->setTtl(entry->getTtl());
    stored->setDigest(entry->getDigest());
    stored->setHash(entry->getHash());
    stored->setEntryId(entry->getEntryId());
    stored->setRequestId(entry->getRequestId());
    stored->setValueTuple(entry->getValueTuple());
    stored->setFileData(entry->getFileData());
    stored->setWriteState(static_cast<uint8_t>(entry->getWriteState()));
    stored->setLockState(static_cast<uint8_t>(entry->getLockState()));
    stored->setPersistState(static_cast<uint8_t>(entry->getPersistState()));
    stored->setNull(entry->isNull());
    stored->setSyncNull(entry->isSyncNull());
    stored->setLoaded(entry->isLoaded());
    stored->setViewNum(viewNum);
    stored->setInstanceNum(instanceNum);
    stored->setExpireTime(-1);
    return stored;
}
