#include "common/space/ResourceIdFactory.h"

#include "core/concurrency/Lock.h"
#include "core/lang/CoreErrors.h"

ResourceIdFactory::ResourceIdFactory()
    : m_contexts(nullptr), m_lock(new Core::Mutex()), m_hasMemberId(false) {}

ResourceIdFactory::~ResourceIdFactory() = default;

void ResourceIdFactory::setLocalMemberId(const Core::MemberId& id) {
    Core::LockGuard guard(m_lock.get());
    m_memberId = id;
    m_hasMemberId = true;
}

bool ResourceIdFactory::hasLocalMemberId() const {
    Core::LockGuard guard(m_lock.get());
    return m_hasMemberId;
}

Core::MemberId ResourceIdFactory::getLocalMemberId() const {
    Core::LockGuard guard(m_lock.get());
    return m_memberId;
}

Core::Ref<Core::Exception> ResourceIdFactory::createTransactionId(Core::Ref<Core::ResourceId>& id,
                                                                  uint64_t number) const {
    Core::LockGuard guard(m_lock.get());
    if (!m_hasMemberId) return XQ_ERROR(Core::CoreErrors::BAD_STATE, "no local member id yet");
    id = new Core::ResourceId(m_memberId, number);
    return nullptr;
}
