#pragma once

#include <cstdint>
#include <memory>

#include "core/collection/Map.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/model/ObjectHandler.h"
#include "core/services/transport/base/Dispatcher.h"
#include "core/services/transport/base/Transport.h"

class AdminRequest;
class ConnectionManager;
class DiscoveryManager;
class GmpActor;
class GmpMessageFactory;
class Group;
class MemberManager;
class Metaspace;
class MetaspaceRequest;
class SpaceProcessor;

// The membership front of one metaspace: owns the membership actor, the
// message factory, the member manager, the space processor and the discovery
// and connection managers. Every request of the rest of the system becomes
// one object posted to the actor at level 1; only the actor's thread changes
// membership state.
class Gmp : public Core::Object {
public:
    // Creates the parts in the order actor, factory, member manager, space
    // processor, discovery manager, connection manager.
    explicit Gmp(const Core::StringValue& metaspaceName);
    ~Gmp() override;
    Gmp(const Gmp&) = delete;
    Gmp& operator=(const Gmp&) = delete;

    // Binds the parts and starts the actor. The first failing step ends it
    // with its error; what was done before stays for stop to clean up.
    Core::Ref<Core::Exception> initialize(Metaspace* metaspace, const Core::StringValue& name,
                                          Core::Transport* discoveryTransport,
                                          Core::Transport* unicastTransport,
                                          Core::Dispatcher* dispatcher, Core::Map* config);
    // Binds the factory and the connection manager only: the parts the
    // membership model needs before the group is initialised.
    void init(Core::Map* configuration);
    // Stops the member manager, the discovery and connection managers and the
    // actor; never fails.
    void stop();

    // Posting: each returns the error of the post.
    Core::Ref<Core::Exception> joinMetaspace(MetaspaceRequest* request);
    Core::Ref<Core::Exception> leaveMetaspace(MetaspaceRequest* request);
    Core::Ref<Core::Exception> suspendMetaspace(MetaspaceRequest* request);
    Core::Ref<Core::Exception> resumeMetaspace(MetaspaceRequest* request);
    Core::Ref<Core::Exception> clusterMsg(MetaspaceRequest* request);
    Core::Ref<Core::Exception> joinSpace(const Core::StringValue& space, Core::ObjectHandler* handler,
                                         int priority);
    Core::Ref<Core::Exception> leaveSpace(const Core::StringValue& space);
    Core::Ref<Core::Exception> prepareSeeder(const Core::StringValue& space);
    Core::Ref<Core::Exception> prepareLeech(const Core::StringValue& space);
    Core::Ref<Core::Exception> acceptedView(const Core::StringValue& space, unsigned int viewNum);
    Core::Ref<Core::Exception> syncedView(const Core::StringValue& space, unsigned int viewNum);
    Core::Ref<Core::Exception> attachListener(Core::Map* request);
    Core::Ref<Core::Exception> detachListener(Core::Map* request);
    Core::Ref<Core::Exception> verifyGmp(const Core::StringValue& moduleName);
    Core::Ref<Core::Exception> logGmp(const Core::StringValue& moduleName,
                                      const Core::StringValue& component);
    // An admin command's request; the actor acknowledges it with the text.
    Core::Ref<Core::Exception> requestAdminInfo(AdminRequest* request);

    // Has a controller authenticate a remote client through the actor and
    // writes the outcome into auth: with checkOnly, whether the client must
    // authenticate; otherwise the result of authenticating the "credential"
    // taken out of auth. Waits at most waitMs; only a failed post or wait is
    // returned as an error.
    Core::Ref<Core::Exception> requestAuthentication(Core::Map& auth, Core::Object* identity,
                                                     const Core::StringValue& sessionId,
                                                     bool checkOnly,
                                                     int32_t waitMs = AUTHENTICATION_WAIT);
    static constexpr int32_t AUTHENTICATION_WAIT = 60000;
    // Writes a controller's answer (an error or a reply map) into auth.
    static void applyAuthenticationReply(Core::Map& auth, Core::Object* response, bool checkOnly);

    // The metaspace name followed by ".$gmp".
    const Core::StringValue& getName() const { return m_name; }
    const Core::StringValue& getMetaspaceName() const { return m_metaspaceName; }
    Group* getGroup() const;
    uint32_t getSequenceNum() const;
    GmpActor* getGmpActor() const { return m_actor.get(); }
    GmpMessageFactory* getMessageFactory() const { return m_factory.get(); }
    MemberManager* getMemberManager() const { return m_memberManager.get(); }
    SpaceProcessor* getSpaceProcessor() const { return m_spaceProcessor.get(); }
    DiscoveryManager* getDiscoveryManager() const { return m_discoveryManager.get(); }
    ConnectionManager* getConnectionManager() const { return m_connectionManager.get(); }

private:
    Core::Ref<Core::Exception> post(Core::Object* object);

    Core::StringValue m_name;
    Core::StringValue m_metaspaceName;
    Core::Ref<GmpActor> m_actor;
    std::unique_ptr<GmpMessageFactory> m_factory;
    std::unique_ptr<MemberManager> m_memberManager;
    std::unique_ptr<SpaceProcessor> m_spaceProcessor;
    std::unique_ptr<DiscoveryManager> m_discoveryManager;
    std::unique_ptr<ConnectionManager> m_connectionManager;
};
