#pragma once

#include "common/metaspace/ContextManager.h"
#include "common/metaspace/MetaspaceServices.h"
#include "core/lang/Exception.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/MemberId.h"

// The transaction operations of a metaspace: open, commit and roll back the
// calling thread's transaction, and finish the transactions that a departed
// member or remote client left open. They act on the calling thread's
// context and on the transaction's record in "$transactions"; with a routed
// local site a commit first stores the recorded writes in the replication
// log.
class MetaspaceTransactions {
public:
    // Passed to every commit and rollback of a "$transactions" record.
    static const long RECORD_TIMEOUT = 300000;

    MetaspaceTransactions(const Core::StringValue& logModule, ContextManager* contextManager,
                          MetaspaceServices* services);

    // The calling thread's open transaction, null outside one; binds a new
    // context to a thread that has none.
    Core::ResourceId* getTransactionId() const;
    Core::Ref<Core::Exception> createTransaction();
    Core::Ref<Core::Exception> commitTransaction();
    Core::Ref<Core::Exception> rollbackTransaction();

    // Finishes the records of "$transactions" that the member opened;
    // failures are logged.
    void cleanupTransactions(const Core::MemberId& memberId);
    // A member left: the manager finishes its transactions; every member
    // drops the member from the remote-client records.
    void onMemberLeave(const Core::MemberId& memberId);
    // A remote client left: its transactions are finished here.
    void onRemoteMemberLeave(const Core::MemberId& memberId);

private:
    // Ends the context's transaction: the id goes and the recorded writes
    // with it, so they never reach the log record of a later transaction.
    static void endTransaction(Context* context);

    Core::StringValue m_logModule;
    ContextManager* m_contextManager;
    MetaspaceServices* m_services;
};
