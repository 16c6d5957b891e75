#include "common/remote/client/RemoteSpaceActor.h"

#include <algorithm>
#include <string>

#include "core/lang/String.h"

RemoteSpaceActor::RemoteSpaceActor() = default;

RemoteSpaceActor::~RemoteSpaceActor() = default;

Core::Ref<Core::Exception> RemoteSpaceActor::processMap(Core::Map* map, Core::Connection* connection) {
    const Core::Value* nameValue = map ? map->getValue(Core::Value("name")) : nullptr;
    const Core::String* name = nameValue ? nameValue->getString() : nullptr;
    const std::string text = name ? name->c_str() : "";
    if (text == "remote.space.remove_connection") {
        const Core::Value* lost = map->getValue(Core::Value("connection"));
        auto* gone = lost ? dynamic_cast<Core::Connection*>(lost->getObject()) : nullptr;
        const Core::Value* delay = map->getValue(Core::Value("retry_delay"));
        int32_t retryDelay = 0;
        if (delay) retryDelay = delay->getInt32();
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = std::find_if(m_connections.begin(), m_connections.end(),
                               [gone](const Core::Ref<Core::Connection>& c) { return c.get() == gone; });
        if (it == m_connections.end()) return nullptr;  // not one of ours
        m_connections.erase(it);
        m_lastRetryDelay = retryDelay;
        return nullptr;
    }
    if (text == "remote.space.client_timed_out") {
        std::lock_guard<std::mutex> guard(m_lock);
        m_timedOut = true;
        return nullptr;
    }
    return SpaceActor::processMap(map, connection);
}

void RemoteSpaceActor::addConnection(Core::Connection* connection) {
    if (!connection) return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_connections.push_back(Core::Ref<Core::Connection>::share(connection));
}

size_t RemoteSpaceActor::getConnectionCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_connections.size();
}

bool RemoteSpaceActor::isClientTimedOut() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_timedOut;
}

int32_t RemoteSpaceActor::getLastRetryDelay() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastRetryDelay;
}
