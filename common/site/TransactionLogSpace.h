#pragma once

#include "common/space/system/SystemSpace.h"
#include <cstdint>

#include "common/site/TransactionLog.h"
#include "core/collection/Tuple.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/model/ObjectHandler.h"

// The metaspace's site-replication log, the system space
// "$transaction_logs". Only the two calls of a space's request processor
// are here yet; until the log is set up both refuse with "site_not_routed",
// so no write waits for a log answer that never comes.
class TransactionLogSpace : public SystemSpace {
public:
    Settings getSettings() const override;
    std::vector<const char*> getKeyFields() const override { return {"log_num"}; }
    ~TransactionLogSpace() override;

    // Stamps record with logNum and puts it into the log asynchronously (a
    // routed put when routed); the answer goes to handler with cookie.
    virtual Core::Ref<Core::Exception> putTransactionLogAsync(Core::ObjectHandler* handler,
                                                              Core::Object* cookie,
                                                              TransactionLog* record, int64_t logNum,
                                                              bool routed);
    // Reads the record a log tuple holds.
    virtual Core::Ref<Core::Exception> fromTuple(Core::Ref<TransactionLog>& record, Core::Tuple* tuple);
};
