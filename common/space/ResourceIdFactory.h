#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "common/space/main/SpaceDef.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/services/basic/MemberId.h"
#include "core/services/basic/ResourceId.h"

class ContextManager;

// Makes the request, entry, lock, transaction and listener ids of a
// metaspace: the local member's id and a number. Until the member has joined
// it has no member id and makes none. Any thread may make ids at any time;
// making one takes no lock.
class ResourceIdFactory : public Core::Object {
public:
    ResourceIdFactory();
    ~ResourceIdFactory() override;

    void setContextManager(ContextManager* contexts) { m_contexts = contexts; }
    ContextManager* getContextManager() const { return m_contexts; }

    // Every id made from now on carries this member id. The id is replaced
    // as a whole: an id made meanwhile carries the old one or the new one,
    // never a mix of both.
    void setLocalMemberId(const Core::MemberId& id);
    bool hasLocalMemberId() const;
    Core::MemberId getLocalMemberId() const;

    // Ids numbered from the one counter they share, so no number is given
    // twice whatever the kind; "object_not_initialized" before the member id
    // is known, the out reference and the counter then untouched.
    Core::Ref<Core::Exception> createRequestId(Core::Ref<Core::ResourceId>& id);
    Core::Ref<Core::Exception> createTransactionId(Core::Ref<Core::ResourceId>& id);
    Core::Ref<Core::Exception> createListenerId(Core::Ref<Core::ResourceId>& id);
    Core::Ref<Core::Exception> createEntryId(Core::Ref<Core::ResourceId>& id);
    // The id of the given number; the counter is not touched.
    Core::Ref<Core::Exception> createTransactionId(Core::Ref<Core::ResourceId>& id,
                                                   uint64_t number) const;
    // The id of a lock's owner: for scopes none and thread the calling
    // thread's transaction (its number) or, outside one, the thread's
    // context; for scope process all bits set, one owner for the member.
    Core::Ref<Core::Exception> createLockId(Core::Ref<Core::ResourceId>& id,
                                            SpaceDef::LockScope scope) const;
    // The same with number standing for the thread's.
    Core::Ref<Core::Exception> createLockId(Core::Ref<Core::ResourceId>& id, SpaceDef::LockScope scope,
                                            uint64_t number) const;

    // The last number handed out by the counter.
    uint64_t getCounter() const { return m_counter.load(std::memory_order_relaxed); }

    // The number every process-scope lock id carries.
    static constexpr uint64_t PROCESS_LOCK_NUMBER = ~uint64_t(0);

private:
    // A copy of the member id read whole; false before one is set.
    bool readMemberId(Core::MemberId& id) const;
    Core::Ref<Core::Exception> createCounted(Core::Ref<Core::ResourceId>& id, const char* function);
    Core::Ref<Core::Exception> createLock(Core::Ref<Core::ResourceId>& id, SpaceDef::LockScope scope,
                                          bool given, uint64_t number, const char* function) const;

    ContextManager* m_contexts;
    // The member id as two words under a sequence count: a reader retries
    // while a writer is between its two stores (odd count) or the count
    // moved under it. Writers are serialised by m_writeLock.
    std::atomic<uint64_t> m_sequence;
    std::atomic<uint64_t> m_idWords[2];
    std::atomic<bool> m_hasMemberId;
    std::mutex m_writeLock;
    std::atomic<uint64_t> m_counter;
};
