#pragma once

#include "common/space/ResourceIdFactory.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/watchdog/WatchedSpace.h"
#include "core/collection/TupleDef.h"
#include "common/space/main/PeerChangeProcessor.h"
#include "common/space/main/RequestManager.h"
#include "common/space/main/ResponseHost.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/main/SpaceStateManager.h"
#include "common/space/persister/PersisterSpace.h"
#include "common/space/router/RouterSpace.h"
#include "core/model/ObjectHandler.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

class AdvisoryManager;
class ContextManager;
class EntryManager;
class ListenerManager;
class Metaspace;
class Gmp;
class NodeManager;
class RequestProcessor;
class ResponseProcessor;
class Space;
class SpaceActorHost;

// The record of one space's collaborators, filled by the space and handed to
// every component's initialize. Holds what the membership and state
// components use so far.
class SpaceComponents : public Core::Object {
public:
    // What the space is: a user space, or the companion of another space.
    enum Kind : int32_t { USER_SPACE = 0, PERSISTER_SPACE = 1, ROUTER_SPACE = 2, SYSTEM_SPACE = 3 };

    ~SpaceComponents() override;

    Core::StringValue m_moduleName;
    Core::StringValue m_spaceName;
    Core::Ref<SpaceDef> m_spaceDef;
    Kind m_kind = USER_SPACE;
    // False for system spaces: they keep no state record.
    bool m_hasSpaceState = true;
    // For a persister or router space: the definition and state manager of
    // the space it serves.
    Core::Ref<SpaceDef> m_servedSpaceDef;
    Core::Ref<SpaceStateManager> m_servedStateManager;
    Core::Ref<PeerChangeProcessor> m_peerChangeProcessor;
    Core::Ref<RequestManager> m_requestManager;
    // What the response processor asks of the space itself.
    Core::Ref<ResponseHost> m_responseHost;
    // The member's space manager, which holds "$space_state".
    Core::Ref<SpaceManager> m_spaceManager;
    // The space's own state manager; uncounted, as it holds these
    // components itself.
    SpaceStateManager* m_stateManager = nullptr;
    // The space's entry store; uncounted, as it lives with the space.
    EntryManager* m_entryManager = nullptr;
    // For a persisted space: its companion persister space.
    Core::Ref<PersisterSpace> m_persisterSpace;
    // The space's actor, which receives the results of a load; uncounted,
    // as the actor outlives none of the space's components.
    Core::ObjectHandler* m_actor = nullptr;
    // What the space's host reaches beyond the above; uncounted, as each of
    // these holds the components itself, and the metaspace's membership
    // front outlives its spaces.
    NodeManager* m_nodeManager = nullptr;
    RequestProcessor* m_requestProcessor = nullptr;
    ResponseProcessor* m_responseProcessor = nullptr;
    Gmp* m_gmp = nullptr;

    // The space that owns the record; uncounted, the space holds the record.
    Space* m_space = nullptr;
    // What the space's actor calls of the space; uncounted, as the space
    // stops its actor before it goes.
    SpaceActorHost* m_actorHost = nullptr;

    // Set by the space's initialize. The metaspace's services are uncounted:
    // the metaspace outlives its spaces. The rest are dropped by the
    // space's stop and reset.
    Metaspace* m_metaspace = nullptr;
    AdvisoryManager* m_advisoryManager = nullptr;
    ContextManager* m_contextManager = nullptr;
    // The space's local listeners; uncounted, the space owns it.
    ListenerManager* m_listenerManager = nullptr;
    Core::Ref<WatchedSpace> m_watchedSpace;
    Core::Ref<ResourceIdFactory> m_idFactory;
    Core::Ref<FullSpaceDef> m_fullSpaceDef;
    Core::Ref<Core::TupleDef> m_tupleDef;
    // For a routed space: its router companion, empty until attached.
    Core::Ref<RouterSpace> m_routerSpace;
    // The space is a remote client's view of a space.
    bool m_isRemote = false;
    // The local site routes its writes; false without a local site.
    bool m_isSiteRouted = false;
};
