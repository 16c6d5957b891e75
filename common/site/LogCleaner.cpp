#include "common/site/LogCleaner.h"

LogCleaner::~LogCleaner() = default;

Core::Ref<Core::Exception> LogCleaner::activate(bool on) {
    m_active.store(on);
    return Core::Ref<Core::Exception>();
}
