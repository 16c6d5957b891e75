#pragma once

#include "common/site/TransactionLog.h"
#include "core/collection/Tuple.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"

// The site-replication log, the system space "$transaction_logs". Only the
// reading of a record back from its tuple is here yet.
class TransactionLogSpace : public Core::Object {
public:
    static const Core::StringValue SPACE_NAME;  // "$transaction_logs"

    ~TransactionLogSpace() override;

    // A new record from the tuple's "transaction_log" field, which holds
    // the record's log number; "bad_object" when the field is missing.
    virtual Core::Ref<Core::Exception> fromTuple(Core::Ref<TransactionLog>& log, Core::Tuple* tuple);
};
