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
