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
