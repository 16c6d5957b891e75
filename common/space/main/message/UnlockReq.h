#pragma once

#include "common/space/main/message/SpaceReq.h"

// Releases a lock that a lock id holds on the entry of a key, one count at a
// time or all at once. Callers build the base part (request id, tuple and its
// digest) and then set the lock id, the transaction and the flags.
class UnlockReq : public SpaceReq {
public:
    // The decoding defaults: forget set, release and expire clear.
    UnlockReq();
    UnlockReq(Core::ResourceId* requestId, Core::Tuple* tuple, uint64_t digest);
    ~UnlockReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;
    bool isWriteReq() const override { return true; }

    Core::ResourceId* getTransactionId() const { return m_transactionId.get(); }
    void setTransactionId(Core::ResourceId* id) {
        m_transactionId = Core::Ref<Core::ResourceId>::share(id);
    }
    Core::ResourceId* getLockId() const { return m_lockId.get(); }
    void setLockId(Core::ResourceId* id) { m_lockId = Core::Ref<Core::ResourceId>::share(id); }
    bool isDoForget() const { return m_doForget; }
    void setDoForget(bool v) { m_doForget = v; }
    bool isDoRelease() const { return m_doRelease; }
    void setDoRelease(bool v) { m_doRelease = v; }
    bool isDoExpire() const { return m_doExpire; }
    void setDoExpire(bool v) { m_doExpire = v; }

    static const Core::Type TYPE;
    static const Core::TClass<UnlockReq> CLASS;

private:
    Core::Ref<Core::ResourceId> m_transactionId;
    Core::Ref<Core::ResourceId> m_lockId;
    bool m_doForget;
    bool m_doRelease;
    bool m_doExpire;

    static const MessageItem<UnlockReq> ITEMS[];
};
