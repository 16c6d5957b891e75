#pragma once

#include <memory>

#include "core/collection/Map.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

class ConnectionManager;
class DiscoveryManager;
class GmpActor;
class GmpMessageFactory;
class MemberManager;
class SpaceProcessor;

// The membership front of one metaspace: creates and holds the membership
// actor, the message factory, the member manager, the space processor and
// the discovery and connection managers.
class Gmp {
public:
    // Creates the parts in the order actor, factory, member manager, space
    // processor, discovery manager, connection manager.
    explicit Gmp(const Core::StringValue& metaspaceName);
    ~Gmp();
    Gmp(const Gmp&) = delete;
    Gmp& operator=(const Gmp&) = delete;

    // Initialises the factory (with the name, the member manager's group and
    // the space processor's space groups), then the connection and discovery
    // managers from the configuration.
    void init(Core::Map* configuration);
    // Stops the actor's thread when it runs.
    void stop();

    // The metaspace name followed by ".$gmp".
    const Core::StringValue& getName() const { return m_name; }
    const Core::StringValue& getMetaspaceName() const { return m_metaspaceName; }
    GmpActor* getGmpActor() const { return m_actor.get(); }
    GmpMessageFactory* getMessageFactory() const { return m_factory.get(); }
    MemberManager* getMemberManager() const { return m_memberManager.get(); }
    SpaceProcessor* getSpaceProcessor() const { return m_spaceProcessor.get(); }
    DiscoveryManager* getDiscoveryManager() const { return m_discoveryManager.get(); }
    ConnectionManager* getConnectionManager() const { return m_connectionManager.get(); }

private:
    Core::StringValue m_metaspaceName;
    Core::StringValue m_name;
    Core::Ref<GmpActor> m_actor;
    std::unique_ptr<GmpMessageFactory> m_factory;
    std::unique_ptr<MemberManager> m_memberManager;
    std::unique_ptr<SpaceProcessor> m_spaceProcessor;
    std::unique_ptr<DiscoveryManager> m_discoveryManager;
    std::unique_ptr<ConnectionManager> m_connectionManager;
};
