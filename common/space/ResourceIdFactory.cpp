#include "common/space/ResourceIdFactory.h"

#include <cstring>

#include "common/metaspace/ContextManager.h"
#include "core/lang/CoreErrors.h"

static_assert(sizeof(Core::MemberId) == 2 * sizeof(uint64_t), "a member id is two words");

ResourceIdFactory::ResourceIdFactory()
    : m_contexts(nullptr), m_sequence(0), m_idWords{{0}, {0}}, m_hasMemberId(false), m_counter(0) {}

ResourceIdFactory::~ResourceIdFactory() = default;

void ResourceIdFactory::setLocalMemberId(const Core::MemberId& id) {
    uint64_t words[2];
    std::memcpy(words, &id, sizeof(words));
    std::lock_guard<std::mutex> guard(m_writeLock);
    m_sequence.fetch_add(1);  // odd: a write is under way
    m_idWords[0].store(words[0]);
    m_idWords[1].store(words[1]);
    m_sequence.fetch_add(1);
    m_hasMemberId.store(true);
}

bool ResourceIdFactory::hasLocalMemberId() const { return m_hasMemberId.load(); }

bool ResourceIdFactory::readMemberId(Core::MemberId& id) const {
    if (!m_hasMemberId.load()) return false;
    uint64_t words[2];
    for (;;) {
        const uint64_t before = m_sequence.load();
        if (before & 1) continue;
        words[0] = m_idWords[0].load();
        words[1] = m_idWords[1].load();
        if (m_sequence.load() == before) break;
    }
    std::memcpy(static_cast<void*>(&id), words, sizeof(words));
    return true;
}

Core::MemberId ResourceIdFactory::getLocalMemberId() const {
    Core::MemberId id;
    readMemberId(id);
    return id;
}

Core::Ref<Core::Exception> ResourceIdFactory::createCounted(Core::Ref<Core::ResourceId>& id,
                                                            const char* function) {
    Core::MemberId member;
    if (!readMemberId(member))
        return Core::Ref<Core::Exception>(new Core::Exception(
            Core::CoreErrors::OBJECT_NOT_INITIALIZED, "no local member id", XQ_FILE, __LINE__, function));
    id = new Core::ResourceId(member, m_counter.fetch_add(1) + 1);
    return nullptr;
}

Core::Ref<Core::Exception> ResourceIdFactory::createRequestId(Core::Ref<Core::ResourceId>& id) {
    return createCounted(id, "createRequestId");
}

Core::Ref<Core::Exception> ResourceIdFactory::createTransactionId(Core::Ref<Core::ResourceId>& id) {
    return createCounted(id, "createTransactionId");
}

Core::Ref<Core::Exception> ResourceIdFactory::createListenerId(Core::Ref<Core::ResourceId>& id) {
    return createCounted(id, "createListenerId");
}

Core::Ref<Core::Exception> ResourceIdFactory::createEntryId(Core::Ref<Core::ResourceId>& id) {
    return createCounted(id, "createEntryId");
}

Core::Ref<Core::Exception> ResourceIdFactory::createTransactionId(Core::Ref<Core::ResourceId>& id,
                                                                  uint64_t number) const {
    Core::MemberId member;
    if (!readMemberId(member))
        return XQ_ERROR(Core::CoreErrors::OBJECT_NOT_INITIALIZED, "no local member id");
    id = new Core::ResourceId(member, number);
    return nullptr;
}

Core::Ref<Core::Exception> ResourceIdFactory::createLock(Core::Ref<Core::ResourceId>& id,
                                                         SpaceDef::LockScope scope, bool given,
                                                         uint64_t number, const char* function) const {
    Core::MemberId member;
    if (!readMemberId(member))
        return Core::Ref<Core::Exception>(new Core::Exception(
            Core::CoreErrors::OBJECT_NOT_INITIALIZED, "no local member id", XQ_FILE, __LINE__, function));
    switch (scope) {
        case SpaceDef::LOCK_SCOPE_NONE:
        case SpaceDef::LOCK_SCOPE_THREAD:
            if (!given) {
                if (!m_contexts)
                    return Core::Ref<Core::Exception>(new Core::Exception(
                        Core::CoreErrors::OBJECT_NOT_INITIALIZED, "no context manager", XQ_FILE,
                        __LINE__, function));
                Context* context = m_contexts->getThreadContext();
                number = context->getTransactionId() ? context->getTransactionNum()
                                                     : context->getContextId();
            }
            break;
        case SpaceDef::LOCK_SCOPE_PROCESS:
            number = PROCESS_LOCK_NUMBER;
            break;
        default:
            return Core::Ref<Core::Exception>(new Core::Exception(Core::CoreErrors::INVALID_ARG, XQ_FILE,
                                                                  __LINE__, function));
    }
    id = new Core::ResourceId(member, number);
    return nullptr;
}

Core::Ref<Core::Exception> ResourceIdFactory::createLockId(Core::Ref<Core::ResourceId>& id,
                                                           SpaceDef::LockScope scope) const {
    return createLock(id, scope, false, 0, "createLockId");
}

Core::Ref<Core::Exception> ResourceIdFactory::createLockId(Core::Ref<Core::ResourceId>& id,
                                                           SpaceDef::LockScope scope,
                                                           uint64_t number) const {
    return createLock(id, scope, true, number, "createLockId");
}
