#pragma once

#include <cstdint>

#include "common/space/main/message/SpaceReq.h"
#include "common/space/main/operation/Operation.h"

// Applies an operation (an increment, a compare-and-set) to the entry of one
// key; answered like a put.
class UpdateReq : public SpaceReq {
public:
    UpdateReq();
    // keyTuple must have its definition: it gives the digest.
    UpdateReq(Core::ResourceId* requestId, Core::Tuple* keyTuple, Operation* operation,
              Core::ResourceId* transactionId, Core::ResourceId* lockId, int64_t ttl, int64_t lockTtl);
    ~UpdateReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    // The operation's class comes from its block's name and must be an
    // operation.
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;
    bool isWriteReq() const override { return true; }

    int64_t getTtl() const { return m_ttl; }
    int64_t getLockTtl() const { return m_lockTtl; }
    Operation* getOperation() const { return m_operation.get(); }
    Core::ResourceId* getTransactionId() const { return m_transactionId.get(); }
    Core::ResourceId* getLockId() const { return m_lockId.get(); }
    bool isLockScope() const { return m_lockScope; }
    void setLockScope(bool v) { m_lockScope = v; }
    bool isDoLock() const { return m_doLock; }
    void setDoLock(bool v) { m_doLock = v; }
    bool isDoUnlock() const { return m_doUnlock; }
    void setDoUnlock(bool v) { m_doUnlock = v; }
    bool isDoForget() const { return m_doForget; }
    void setDoForget(bool v) { m_doForget = v; }
    bool isInPlace() const { return m_inPlace; }
    void setInPlace(bool v) { m_inPlace = v; }

    static const Core::Type TYPE;
    static const Core::TClass<UpdateReq> CLASS;

private:
    int64_t m_ttl;
    int64_t m_lockTtl;
    Core::Ref<Operation> m_operation;
    Core::Ref<Core::ResourceId> m_transactionId;
    Core::Ref<Core::ResourceId> m_lockId;
    bool m_lockScope;
    bool m_doLock;
    bool m_doUnlock;
    bool m_doForget;
    bool m_inPlace;

    static const MessageItem<UpdateReq> ITEMS[];
};
