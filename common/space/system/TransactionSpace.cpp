#include "common/space/main/SpaceDefaults.h"
#include "common/space/system/TransactionSpace.h"
#include "common/space/system/TransactionSpaceListener.h"

TransactionSpace::TransactionSpace() : m_reads(0) {}

TransactionSpace::~TransactionSpace() = default;

Core::Ref<Core::Exception> TransactionSpace::getTransaction(Core::Ref<Transaction>& out,
                                                            Core::ResourceId* transactionId) {
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_reads;
    out = Core::Ref<Transaction>();
    if (!transactionId) return Core::Ref<Core::Exception>();
    if (Core::Ref<Transaction>* found = m_transactions.find(Core::Ref<Core::ResourceId>::share(transactionId)))
        out = *found;
    return Core::Ref<Core::Exception>();
}

void TransactionSpace::putTransaction(Transaction* transaction) {
    if (!transaction || !transaction->getTransactionId()) return;
    std::lock_guard<std::mutex> guard(m_mutex);
    const Core::TRef<Core::ResourceId> id(Core::Ref<Core::ResourceId>::share(transaction->getTransactionId()));
    m_transactions.erase(id);
    m_transactions.insert(id, Core::Ref<Transaction>::share(transaction));
    // The listener reads the state as it was stored, not as its owner
    // changes it later.
    Core::Ref<Transaction> stored(new Transaction(transaction->getTransactionId()));
    stored->setState(transaction->getState());
    notifyPut(stored.get(), nullptr);
}

Core::Ref<SystemSpaceListener> TransactionSpace::createListener() {
    return Core::Ref<SystemSpaceListener>(new TransactionSpaceListener());
}

uint64_t TransactionSpace::getReadCount() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_reads;
}

SystemSpace::Settings TransactionSpace::getSettings() const {
    Settings s;
    s.name = "$transactions";
    s.replicationCount = -1;
    s.replication = SpaceDef::SYNC_REPLICATION;
    s.virtualNodes = 1;
    return s;
}
