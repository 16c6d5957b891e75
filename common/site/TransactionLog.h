#pragma once

#include <cstdint>

#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/services/basic/ResourceId.h"

// One record of the site-replication log: the log number it is replayed
// under and the transaction it belongs to. Its operation list is not kept
// yet.
class TransactionLog : public Core::Object {
public:
    ~TransactionLog() override;

    int64_t getLogNum() const { return m_logNum; }
    void setLogNum(int64_t logNum) { m_logNum = logNum; }
    Core::ResourceId* getTransactionId() const { return m_transactionId.get(); }
    void setTransactionId(Core::ResourceId* id) { m_transactionId = Core::Ref<Core::ResourceId>::share(id); }

private:
    int64_t m_logNum = 0;
    Core::Ref<Core::ResourceId> m_transactionId;
};
