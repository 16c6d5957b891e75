#include "common/metaspace/MetaspaceTransactions.h"

#include "common/space/main/SpaceErrors.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

namespace {

Core::Ref<Core::Exception> badState(const char* message, const char* function) {
    return Core::Ref<Core::Exception>(new Core::Exception(SpaceErrors::BAD_TRANSACTION_STATE,
                                                          message, XQ_FILE, __LINE__, function,
                                                          true));
}

// The record is gone or already finished elsewhere: the context is out of
// the transaction all the same.
bool endsTheTransaction(const Core::Ref<Core::Exception>& err) {
    const Core::StringValue cause = err->getLastCause();
    return cause == SpaceErrors::TRANSACTION_NOT_FOUND ||
           cause == SpaceErrors::TRANSACTION_STATE_INVALID;
}

}  // namespace

MetaspaceTransactions::MetaspaceTransactions(const Core::StringValue& logModule,
                                             ContextManager* contextManager,
                                             MetaspaceServices* services)
    : m_logModule(logModule), m_contextManager(contextManager), m_services(services) {}

void MetaspaceTransactions::endTransaction(Context* context) {
    context->clearTransaction();
    context->setTransactionId(nullptr);
}

Core::ResourceId* MetaspaceTransactions::getTransactionId() const {
    // The manager keeps the context bound, so the borrowed id stays valid
    // while the thread keeps its transaction.
    return m_contextManager->getContext()->getTransactionId();
}

Core::Ref<Core::Exception> MetaspaceTransactions::createTransaction() {
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "start");
    Core::Ref<Context> context = m_contextManager->getContext();
    const uint64_t number = m_contextManager->getNextContextId();
    if (context->getTransactionId()) return badState("already in transaction", __func__);

    XQ_RETURN_IF_ERROR(m_services->checkTransactAccess());
    Core::Ref<Core::ResourceId> id;
    XQ_RETURN_IF_ERROR(m_services->createTransactionId(id, number));
    if (!m_services->holds(MetaspaceServices::TRANSACTIONS))
        return XQ_ERROR(SpaceErrors::PEER_INVALID, "not connected to metaspace ($transactions)");
    XQ_RETURN_IF_ERROR(m_services->createTransaction(id.get()));

    context->setTransactionId(id.get());
    context->setTransactionNum(number);
    return nullptr;
}

Core::Ref<Core::Exception> MetaspaceTransactions::commitTransaction() {
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "start");
    Core::Ref<Context> context = m_contextManager->getContext();
    Core::ResourceId* id = context->getTransactionId();
    if (!id) return badState("not in transaction", __func__);
    if (!m_services->holds(MetaspaceServices::TRANSACTIONS))
        return XQ_ERROR(SpaceErrors::PEER_INVALID, "not connected to metaspace ($transactions)");

    Core::Ref<SiteDef> site = m_services->getLocalSiteDef();
    Core::Ref<Core::Exception> err;
    if (site && site->isRouted()) {
        if (!m_services->holds(MetaspaceServices::TRANSACTION_LOGS))
            return XQ_ERROR(SpaceErrors::PEER_INVALID,
                            "not connected to metaspace ($transaction_log)");
        // A failed log write keeps the transaction and its writes for a retry.
        err = m_services->putTransactionLog(context.get(), true);
        if (!err) {
            context->clearTransaction();
            // Under the sync policy the site router commits the record.
            if (site->getReplicationPolicy() == SiteDef::REPLICATION_ASYNC)
                err = m_services->commitTransaction(id, RECORD_TIMEOUT);
        }
    } else {
        err = m_services->commitTransaction(id, RECORD_TIMEOUT);
    }

    if (!err) {
        endTransaction(context.get());
        return nullptr;
    }
    if (endsTheTransaction(err)) endTransaction(context.get());
    return XQ_TRACE(err);
}

Core::Ref<Core::Exception> MetaspaceTransactions::rollbackTransaction() {
    Core::Ref<Context> context = m_contextManager->getContext();
    Core::ResourceId* id = context->getTransactionId();
    if (!id) return badState("not in transaction", __func__);
    if (!m_services->holds(MetaspaceServices::TRANSACTIONS))
        return XQ_ERROR(SpaceErrors::PEER_INVALID, "not connected to metaspace ($transactions)");

    Core::Ref<Core::Exception> err = m_services->rollbackTransaction(id, RECORD_TIMEOUT);
    if (err && !endsTheTransaction(err)) return XQ_TRACE(err);
    endTransaction(context.get());
    return nullptr;
}

void MetaspaceTransactions::cleanupTransactions(const Core::MemberId& memberId) {
    Core::TVector<Core::Ref<Transaction> > records;
    // Without the transactions space this member holds no record to finish:
    // before its system spaces are joined, and while it leaves (its spaces
    // go before the membership that still reports departures), the
    // departure is no failure.
    if (!m_services->holds(MetaspaceServices::TRANSACTIONS)) {
        XQ_LOG(m_logModule, Core::LogDefs::FINE,
               "no transactions space; nothing to finish for " << memberId.toString());
        return;
    }
    Core::Ref<Core::Exception> err = m_services->getLocalTransactions(records);
    if (err) {
        XQ_LOG_CODE(m_logModule, Core::LogDefs::ERROR, Core::CoreErrors::UNHANDLED_EXCEPTION,
                    "\n" << err->toString());
        return;
    }
    for (uint64_t i = 0; i < records.size(); ++i) {
        Transaction* record = records[i].get();
        Core::ResourceId* id = record ? record->getTransactionId() : nullptr;
        if (!id || !(id->getId() == memberId)) continue;
        err = nullptr;
        switch (record->getState()) {
            case Transaction::UNCOMMITTED:
                XQ_LOG(m_logModule, Core::LogDefs::WARNING,
                       "client with open transaction left, rolling back transaction\n"
                           << "\tmember_id= " << memberId.toString() << "\n"
                           << "\ttransaction_id = " << id->toString());
                err = m_services->rollbackTransaction(id, RECORD_TIMEOUT);
                break;
            case Transaction::ROLLED_BACK:
                err = m_services->rollbackTransaction(id, RECORD_TIMEOUT);
                break;
            case Transaction::COMMITTED:
                err = m_services->commitTransaction(id, RECORD_TIMEOUT);
                break;
            default:  // committing or rolling back: under way elsewhere
                break;
        }
        if (err)
            XQ_LOG_CODE(m_logModule, Core::LogDefs::ERROR, Core::CoreErrors::UNHANDLED_EXCEPTION,
                        "\n" << err->toString());
    }
}

void MetaspaceTransactions::onMemberLeave(const Core::MemberId& memberId) {
    if (m_services->isManager()) cleanupTransactions(memberId);
    m_services->removeRemoteClientRecords(memberId);
}

void MetaspaceTransactions::onRemoteMemberLeave(const Core::MemberId& memberId) {
    cleanupTransactions(memberId);
}
