#pragma once

#include <cstdint>

#include "core/concurrency/Mutex.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/services/basic/MemberId.h"
#include "core/services/basic/ResourceId.h"

class ContextManager;

// Makes the request, lock, transaction and listener ids of a metaspace: the
// local member's id and a number. Until the member has joined it has no
// member id and makes none.
class ResourceIdFactory : public Core::Object {
public:
    ResourceIdFactory();
    ~ResourceIdFactory() override;

    void setContextManager(ContextManager* contexts) { m_contexts = contexts; }
    ContextManager* getContextManager() const { return m_contexts; }

    // Every id made from now on carries this member id.
    void setLocalMemberId(const Core::MemberId& id);
    bool hasLocalMemberId() const;
    Core::MemberId getLocalMemberId() const;

    // The id of the given number for the local member; "bad_state" before the
    // member id is known.
    Core::Ref<Core::Exception> createTransactionId(Core::Ref<Core::ResourceId>& id,
                                                   uint64_t number) const;

private:
    ContextManager* m_contexts;
    Core::Ref<Core::Mutex> m_lock;
    Core::MemberId m_memberId;
    bool m_hasMemberId;
};
