#include "common/site/TransactionLogSpace.h"

#include "core/lang/CoreErrors.h"

const Core::StringValue TransactionLogSpace::SPACE_NAME("$transaction_logs");

TransactionLogSpace::~TransactionLogSpace() = default;

Core::Ref<Core::Exception> TransactionLogSpace::fromTuple(Core::Ref<TransactionLog>& log, Core::Tuple* tuple) {
    Core::Value value = tuple ? tuple->getValueByName(Core::StringValue("transaction_log")) : Core::Value();
    if (value.isNone()) return XQ_ERROR(Core::CoreErrors::BAD_OBJECT, "no transaction_log field");
    log = Core::Ref<TransactionLog>(new TransactionLog());
    log->setLogNum(value.getInt64());
    return nullptr;
}
