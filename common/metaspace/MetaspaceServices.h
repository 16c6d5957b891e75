#pragma once

#include <cstdint>

#include "common/metaspace/Context.h"
#include "common/site/SiteDef.h"
#include "common/space/main/Transaction.h"
#include "core/collection/TVector.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/MemberId.h"
#include "core/services/basic/ResourceId.h"

// What the metaspace's transaction operations need of the components that
// the metaspace owns: its space manager's system spaces, its identifier
// factory and its security provider. The metaspace object supplies it; tests
// supply their own. Every operation returns an error or null.
class MetaspaceServices {
public:
    // A system space the operations use; absent until the metaspace has
    // joined its system spaces.
    enum SystemSpace {
        TRANSACTIONS,      // "$transactions"
        TRANSACTION_LOGS,  // "$transaction_logs"
    };

    virtual ~MetaspaceServices() = default;

    virtual bool holds(SystemSpace space) const = 0;

    // The local site definition, null when the member has none.
    virtual Core::Ref<SiteDef> getLocalSiteDef() const = 0;

    // Checks the calling user's right to run transactions; null when
    // security is off.
    virtual Core::Ref<Core::Exception> checkTransactAccess() = 0;
    // The transaction id of the given number for the local member.
    virtual Core::Ref<Core::Exception> createTransactionId(Core::Ref<Core::ResourceId>& id,
                                                           uint64_t number) = 0;

    // "$transactions": its record of a transaction.
    virtual Core::Ref<Core::Exception> createTransaction(Core::ResourceId* id) = 0;
    virtual Core::Ref<Core::Exception> commitTransaction(Core::ResourceId* id, long timeout) = 0;
    virtual Core::Ref<Core::Exception> rollbackTransaction(Core::ResourceId* id, long timeout) = 0;
    // Every record of "$transactions" that this member holds; entries that
    // cannot be read as records are left out.
    virtual Core::Ref<Core::Exception> getLocalTransactions(
        Core::TVector<Core::Ref<Transaction> >& records) = 0;

    // "$transaction_logs": stores the replication-log record of the writes
    // the context recorded, as a routed put when routed is set.
    virtual Core::Ref<Core::Exception> putTransactionLog(Context* context, bool routed) = 0;

    // The local member has the manager role.
    virtual bool isManager() const = 0;
    // Drops what the remote-client spaces keep of a departed member.
    virtual void removeRemoteClientRecords(const Core::MemberId& memberId) = 0;
};
