#include "common/gmp/ConnectionManager.h"

#include "common/ConfigKeys.h"
#include "common/gmp/GmpDefaults.h"

ConnectionManager::ConnectionManager()
    : m_memberTimeout(MEMBER_TIMEOUT), m_reconnectedIds(new Core::MemberIdSet()) {}

ConnectionManager::~ConnectionManager() = default;

void ConnectionManager::init(Core::Map* configuration) {
    m_memberTimeout = MEMBER_TIMEOUT;
    if (!configuration) return;
    const Core::Value* timeout = configuration->getValue(Core::Value(ConfigKeys::MEMBER_TIMEOUT));
    if (timeout && !timeout->isNone()) m_memberTimeout = timeout->getUint64();
}

Core::Ref<Core::Exception> ConnectionManager::processMessage(const Core::StringValue& name,
                                                             Core::Map*, Core::UcConnection*) {
    return m_pending.note(name);
}

Core::Ref<Core::Exception> ConnectionManager::processConnectEvent(Core::ConnectEvent*) {
    return m_pending.note("connect_event");
}

Core::Ref<Core::Exception> ConnectionManager::processDisconnectEvent(Core::DisconnectEvent*) {
    return m_pending.note("disconnect_event");
}
