#include "common/site/LogCleaner.h"

#include "common/site/TransactionLogSpace.h"
#include "core/lang/CoreErrors.h"

LogCleaner::~LogCleaner() = default;

Core::Ref<Core::Exception> LogCleaner::activate(bool on) {
    m_active.store(on);
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> LogCleaner::initialize(TransactionLogSpace* space) {
    if (!space) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no $transaction_logs");
    m_space = space;
    m_name = space->getModuleName() + Core::StringValue(".log_cleaner");
    return nullptr;
}

Core::Ref<Core::Exception> LogCleaner::start() {
    m_started.store(true);
    return nullptr;
}
