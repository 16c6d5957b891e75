#pragma once

#include <cstdint>

#include "common/space/main/message/SpaceReq.h"
#include "common/space/query/main/tree/QueryNode.h"
#include "core/lang/StringValue.h"

// Stores a tuple under its key: optionally only when the stored tuple equals
// a compare tuple (or, without one, when there is none) and satisfies a
// filter, optionally locking or unlocking the entry in the same step. Its key
// tuple is the tuple's key fields; the whole tuple travels beside it.
class PutReq : public SpaceReq {
public:
    PutReq();
    // tuple must have its definition: it gives the digest and the key tuple.
    PutReq(Core::ResourceId* requestId, Core::Tuple* tuple, Core::ResourceId* transactionId,
           Core::ResourceId* lockId, int64_t ttl, int64_t lockTtl, const Core::StringValue& filter,
           QueryNode* filterNode);
    // A compare-and-put against compareTuple (null: no entry may exist).
    PutReq(Core::ResourceId* requestId, Core::Tuple* tuple, Core::Tuple* compareTuple,
           Core::ResourceId* transactionId, Core::ResourceId* lockId, int64_t ttl, int64_t lockTtl,
           const Core::StringValue& filter, QueryNode* filterNode);
    ~PutReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    // The key tuple, the tuple and the compare tuple; never the filter node.
    void setTupleDef(Core::TupleDef* def) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;
    bool isWriteReq() const override { return true; }
    bool isPut() const override { return true; }

    int64_t getTtl() const { return m_ttl; }
    int64_t getLockTtl() const { return m_lockTtl; }
    int64_t getLogNum() const { return m_logNum; }
    void setLogNum(int64_t logNum) { m_logNum = logNum; }
    Core::Tuple* getTuple() const { return m_tuple.get(); }
    Core::Tuple* getCompareTuple() const { return m_compareTuple.get(); }
    Core::ResourceId* getTransactionId() const { return m_transactionId.get(); }
    Core::ResourceId* getLockId() const { return m_lockId.get(); }
    const Core::StringValue& getFilter() const { return m_filter; }
    QueryNode* getFilterNode() const { return m_filterNode.get(); }
    bool isLockScope() const { return m_lockScope; }
    void setLockScope(bool v) { m_lockScope = v; }
    bool isDoReload() const { return m_doReload; }
    void setDoReload(bool v) { m_doReload = v; }
    bool isLoad() const { return m_isLoad; }
    void setLoad(bool v) { m_isLoad = v; }
    bool isCheckMiss() const { return m_checkMiss; }
    void setCheckMiss(bool v) { m_checkMiss = v; }
    bool isDoCompare() const { return m_doCompare; }
    void setDoCompare(bool v) { m_doCompare = v; }
    bool isDoLock() const { return m_doLock; }
    void setDoLock(bool v) { m_doLock = v; }
    bool isDoUnlock() const { return m_doUnlock; }
    void setDoUnlock(bool v) { m_doUnlock = v; }
    bool isDoForget() const { return m_doForget; }
    void setDoForget(bool v) { m_doForget = v; }
    bool isDoOverwrite() const { return m_doOverwrite; }
    void setDoOverwrite(bool v) { m_doOverwrite = v; }
    bool hasLogNum() const { return m_hasLogNum; }
    void setHasLogNum(bool v) { m_hasLogNum = v; }

    static const Core::Type TYPE;
    static const Core::TClass<PutReq> CLASS;

private:
    int64_t m_ttl;      // milliseconds; -1 never expires
    int64_t m_lockTtl;  // milliseconds; -1 never cleared
    int64_t m_logNum;
    Core::Ref<Core::Tuple> m_tuple;
    Core::Ref<Core::Tuple> m_compareTuple;
    Core::Ref<Core::ResourceId> m_transactionId;
    Core::Ref<Core::ResourceId> m_lockId;
    Core::StringValue m_filter;
    Core::Ref<QueryNode> m_filterNode;
    bool m_lockScope;
    bool m_doReload;
    bool m_isLoad;
    bool m_checkMiss;
    bool m_doCompare;
    bool m_doLock;
    bool m_doUnlock;
    bool m_doForget;
    bool m_doOverwrite;
    bool m_hasLogNum;

    static const MessageItem<PutReq> ITEMS[];
};
