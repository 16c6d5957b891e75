#pragma once

#include <cstdint>
#include <iosfwd>

#include "common/space/main/message/SpaceReq.h"
#include "common/space/query/main/tree/QueryNode.h"
#include "core/lang/StringValue.h"

// Removes the entry of a key: for a caller, or as an eviction, an expiry or
// one step of clearing the space; optionally compare-and-take, optionally
// locking or unlocking. Its key tuple is the caller's tuple.
class TakeReq : public SpaceReq {
public:
    TakeReq();
    // Every flag false; callers set them afterwards.
    TakeReq(Core::ResourceId* requestId, Core::Tuple* tuple, Core::ResourceId* transactionId,
            Core::ResourceId* lockId, int64_t lockTtl, const Core::StringValue& filter,
            QueryNode* filterNode);
    ~TakeReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;
    bool isWriteReq() const override { return true; }

    int64_t getLockTtl() const { return m_lockTtl; }
    int64_t getLogNum() const { return m_logNum; }
    void setLogNum(int64_t logNum) { m_logNum = logNum; }
    Core::ResourceId* getTransactionId() const { return m_transactionId.get(); }
    Core::ResourceId* getLockId() const { return m_lockId.get(); }
    const Core::StringValue& getFilter() const { return m_filter; }
    QueryNode* getFilterNode() const { return m_filterNode.get(); }
    bool isLockScope() const { return m_lockScope; }
    void setLockScope(bool v) { m_lockScope = v; }
    bool isDoEvict() const { return m_doEvict; }
    void setDoEvict(bool v) { m_doEvict = v; }
    bool isDoExpire() const { return m_doExpire; }
    void setDoExpire(bool v) { m_doExpire = v; }
    bool isDoCompare() const { return m_doCompare; }
    void setDoCompare(bool v) { m_doCompare = v; }
    bool isDoLock() const { return m_doLock; }
    void setDoLock(bool v) { m_doLock = v; }
    bool isDoUnlock() const { return m_doUnlock; }
    void setDoUnlock(bool v) { m_doUnlock = v; }
    bool isDoForget() const { return m_doForget; }
    void setDoForget(bool v) { m_doForget = v; }
    bool isDoClear() const { return m_doClear; }
    void setDoClear(bool v) { m_doClear = v; }
    bool hasLogNum() const { return m_hasLogNum; }
    void setHasLogNum(bool v) { m_hasLogNum = v; }
    bool isDoTombstone() const { return m_doTombstone; }
    void setDoTombstone(bool v) { m_doTombstone = v; }

    static const Core::Type TYPE;
    static const Core::TClass<TakeReq> CLASS;

private:
    int64_t m_lockTtl;  // milliseconds; -1 never cleared
    int64_t m_logNum;
    Core::Ref<Core::ResourceId> m_transactionId;
    Core::Ref<Core::ResourceId> m_lockId;
    Core::StringValue m_filter;
    Core::Ref<QueryNode> m_filterNode;
    bool m_lockScope;
    bool m_doEvict;
    bool m_doExpire;
    bool m_doCompare;
    bool m_doLock;
    bool m_doUnlock;
    bool m_doForget;
    bool m_doClear;
    bool m_hasLogNum;
    bool m_doTombstone;

    static const MessageItem<TakeReq> ITEMS[];
};
