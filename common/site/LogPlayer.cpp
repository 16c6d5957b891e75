#include "common/site/LogPlayer.h"

LogPlayer::~LogPlayer() = default;

Core::Ref<Core::Exception> LogPlayer::activate(bool on) {
    m_active.store(on);
    return Core::Ref<Core::Exception>();
}
