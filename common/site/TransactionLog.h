#pragma once

#include <cstdint>
#include <vector>

#include "core/collection/Tuple.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/ResourceId.h"

// One record of the site-replication log: its global log number, the
// transaction it belongs to (none for a single write) and the writes it
// carries, in the order they were applied.
class TransactionLog : public Core::Object {
public:
    // One applied write: a put (the new tuple and the one it replaced) or
    // a take (the tuple taken).
    struct Op {
        bool isPut = true;
        Core::StringValue spaceName;
        Core::Ref<Core::Tuple> tuple;
        Core::Ref<Core::Tuple> oldTuple;
    };

    TransactionLog();
    ~TransactionLog() override;

    int64_t getLogNum() const { return m_logNum; }
    void setLogNum(int64_t logNum) { m_logNum = logNum; }
    Core::ResourceId* getTransactionId() const { return m_transactionId.get(); }
    void setTransactionId(Core::ResourceId* id) { m_transactionId = Core::Ref<Core::ResourceId>::share(id); }
    const std::vector<Op>& getOpList() const { return m_opList; }
    void addOp(const Op& op) { m_opList.push_back(op); }

private:
    int64_t m_logNum = 0;
    Core::Ref<Core::ResourceId> m_transactionId;
    std::vector<Op> m_opList;
};
