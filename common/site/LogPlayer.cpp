#include "common/site/LogPlayer.h"

#include "common/site/TransactionLogSpace.h"
#include "common/space/SpaceManager.h"
#include "core/lang/CoreErrors.h"

LogPlayer::~LogPlayer() = default;

Core::Ref<Core::Exception> LogPlayer::activate(bool on) {
    m_active.store(on);
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> LogPlayer::initialize(SpaceManager* manager) {
    // The registered log: the manager publishes its system spaces only once
    // they are all set up.
    Core::Ref<Space> registered = manager ? manager->getSpace("$transaction_logs") : Core::Ref<Space>();
    auto* log = dynamic_cast<TransactionLogSpace*>(registered.get());
    if (!log) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no $transaction_logs");
    m_name = log->getModuleName() + Core::StringValue(".log_player");
    return nullptr;
}

Core::Ref<Core::Exception> LogPlayer::start() {
    m_started.store(true);
    return nullptr;
}
