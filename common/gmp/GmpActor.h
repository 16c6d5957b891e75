#pragma once

#include <iosfwd>

#include "core/collection/Map.h"
#include "core/lang/Exception.h"
#include "core/lang/StringValue.h"
#include "core/model/Actor.h"
#include "core/services/transport/base/Dispatcher.h"
#include "core/services/transport/base/McConnection.h"
#include "core/services/transport/base/ReceiveEvent.h"
#include "core/services/transport/base/UcConnection.h"

class AdminRequest;
class ConnectionManager;
class DiscoveryManager;
class Gmp;
class GmpMsg;
class GmpTransport;
class MemberManager;
class MetaspaceRequest;
class SpaceProcessor;

// The membership actor of one metaspace: three priority levels and its own
// thread, on which every change of membership state happens. It is known
// under the membership name, the metaspace name followed by ".$gmp", and
// hands every object it takes to the part that handles it.
class GmpActor : public Core::Actor {
public:
    explicit GmpActor(const Core::StringValue& name);
    ~GmpActor() override;

    // Keeps the front's parts and attaches the actor to the dispatcher under
    // "" and the membership name, both at priority 1. Always null.
    Core::Ref<Core::Exception> init(Gmp* gmp, Core::Dispatcher* dispatcher, Core::Map* config);

    const Core::StringValue& getName() const { return m_name; }
    MemberManager* getMemberManager() const { return m_memberManager; }
    void setMemberManager(MemberManager* manager) { m_memberManager = manager; }

    // Tells the kinds of objects apart and dispatches each; failures are
    // logged as unhandled and the next object is taken.
    void processObject(Core::Object* object) override;
    // Detaches from the dispatcher.
    void processStop(Core::Stop* stop) override;

    Core::Ref<Core::Exception> processMetaspaceRequest(MetaspaceRequest* request);
    // Answers an admin command's request with a text (or an error);
    // always null.
    Core::Ref<Core::Exception> processAdminRequest(AdminRequest* request);
    // Gives back, with "actor_stopped", every request still queued; the rest
    // of the queue is dropped. Only once the actor no longer takes objects.
    void failQueuedRequests();
    Core::Ref<Core::Exception> processReceiveEvent(Core::ReceiveEvent* event);
    Core::Ref<Core::Exception> processUcObject(Core::Object* object, Core::UcConnection* connection);
    Core::Ref<Core::Exception> processMcObject(Core::Object* object, Core::McConnection* connection);
    // A message of the update chain, received on connection or posted by the
    // local chain (no connection); its payload is handled unless consumed.
    Core::Ref<Core::Exception> processGmpMsg(GmpMsg* msg, Core::UcConnection* connection);

    // The operator's views of the membership state, taken between two
    // changes: a summary of roles and space states, and the dump of one
    // space ("component" a space name), of the group ("$gmp") or of all ("*").
    void processVerifyGmpToStream(std::ostream& out) const;
    void processVerifyGmp(Core::Map* request);
    void processLogGmpToStream(Core::Map* request, std::ostream& out, int depth) const;
    void processLogGmp(Core::Map* request);

private:
    void processMap(Core::Map* map);
    // Under a security policy (a controller, or a secure connection), whether
    // the connection's member is authenticated and approved; always true
    // without one.
    bool isAdmitted(Core::UcConnection* connection) const;
    Core::Ref<Core::Exception> answerRemoteJoin(Core::Map* map, Core::UcConnection* connection);

    Core::StringValue m_name;
    MemberManager* m_memberManager;
    SpaceProcessor* m_spaceProcessor;
    ConnectionManager* m_connectionManager;
    DiscoveryManager* m_discoveryManager;
    GmpTransport* m_gmpTransport;
    Core::Dispatcher* m_dispatcher;
};
