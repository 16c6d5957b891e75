#pragma once

#include "common/space/system/SystemSpace.h"
#include <mutex>

#include "common/space/main/Transaction.h"
#include "core/collection/TRbTree.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/services/basic/ResourceId.h"

// The transactions of a metaspace by id, kept in this process, with the
// state their owner decided. Thread-safe.
class TransactionSpace : public SystemSpace {
public:
    Settings getSettings() const override;
    std::vector<const char*> getKeyFields() const override { return {"transaction_id"}; }
    TransactionSpace();
    ~TransactionSpace() override;

    // The transaction of the id, or none when it is not recorded.
    Core::Ref<Core::Exception> getTransaction(Core::Ref<Transaction>& out, Core::ResourceId* transactionId);
    // Records the transaction under its id, replacing an earlier record.
    void putTransaction(Transaction* transaction);
    // How many reads were made, for callers that cache what they read.
    uint64_t getReadCount() const;

protected:
    // Settled transactions are applied in every space of the member.
    Core::Ref<SystemSpaceListener> createListener() override;

private:
    mutable std::mutex m_mutex;
    Core::TMap<Core::TRef<Core::ResourceId>, Core::Ref<Transaction>> m_transactions;
    uint64_t m_reads;
};
