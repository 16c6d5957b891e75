#include "common/space/main/SpaceDefaults.h"
#include "common/site/TransactionLogSpace.h"

#include "common/space/main/SpaceErrors.h"

TransactionLogSpace::~TransactionLogSpace() = default;

Core::Ref<Core::Exception> TransactionLogSpace::putTransactionLogAsync(Core::ObjectHandler*, Core::Object*,
                                                                       TransactionLog*, int64_t, bool) {
    return XQ_ERROR(SpaceErrors::SITE_NOT_ROUTED, "the site-replication log is not set up");
}

Core::Ref<Core::Exception> TransactionLogSpace::fromTuple(Core::Ref<TransactionLog>& record, Core::Tuple*) {
    record = Core::Ref<TransactionLog>();
    return XQ_ERROR(SpaceErrors::SITE_NOT_ROUTED, "the site-replication log is not set up");
}

SystemSpace::Settings TransactionLogSpace::getSettings() const {
    Settings s;
    s.name = "$transaction_logs";
    s.replicationCount = 1;
    s.replication = SpaceDef::SYNC_REPLICATION;
    s.routed = true;
    s.spaceWait = 0;
    return s;
}
