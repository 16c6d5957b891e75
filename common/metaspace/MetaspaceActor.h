#pragma once

#include "common/admin/AdminRequest.h"
#include "common/metaspace/InvocationResults.h"
#include "common/metaspace/MembershipRequests.h"
#include "common/metaspace/MetaspaceRequest.h"
#include "common/metaspace/SpaceManagerProcessor.h"
#include "core/concurrency/Mutex.h"
#include "core/model/Actor.h"
#include "core/security/controller/SecurityProvider.h"
#include "core/time/Timer.h"

// The actor of one metaspace: runs the metaspace-wide requests that threads
// post, one at a time on its own thread, and ages the saved invocation
// results every EXPIRY_PERIOD_MS after the previous ageing. The "metaspace."
// requests pass through to the membership front, which answers them later.
// Whoever finishes a request sets the response only while it is empty, so
// the first outcome wins, and then gives the request.
class MetaspaceActor : public Core::Actor {
public:
    static const Core::StringValue EXPIRE_RESULT;  // "remote.metaspace.expire.result"

    MetaspaceActor();
    ~MetaspaceActor() override;

    // Binds the actor to its metaspace's parts and starts the expiry timer;
    // moduleName names the log module and the thread. Without a space
    // manager the "spacemanager." requests are unknown; without a provider
    // every request is allowed.
    Core::Ref<Core::Exception> initialize(const Core::StringValue& moduleName,
                                          MembershipRequests* membership,
                                          InvocationResults* results,
                                          SpaceManager* spaceManager = nullptr,
                                          Core::SecurityProvider* provider = nullptr);

    // Null when the caller may run the request: anything that is no request,
    // a system space, and every request without an active access-list
    // verifier; otherwise the provider's check of the request's
    // "space_privilege" on its space.
    Core::Ref<Core::Exception> checkAccess(Core::Object* object);

    // "admin.log": the dump of the metaspace under "metaspace"; "admin.actor":
    // this actor's own dump at the "depth" indentation. Answered through the
    // request; always null.
    Core::Ref<Core::Exception> processAdminRequest(AdminRequest* request);

    // Cancels the expiry timer, whose reference to the actor would keep it
    // alive, then stops the actor; fine in any state.
    Core::Ref<Core::Exception> stop() override;

protected:
    void processObject(Core::Object* object) override;
    void processStop(Core::Stop* stop) override;

private:
    static void finish(MetaspaceRequest* request, Core::Exception* error);
    void processRequest(MetaspaceRequest* request);
    void processMap(Core::Map* map);

    MembershipRequests* m_membership;
    InvocationResults* m_results;
    SpaceManagerProcessor m_spaces;
    bool m_hasSpaces;
    Core::Ref<Core::SecurityProvider> m_provider;
    // Guards the timer reference between the actor's thread, which starts
    // it again, and the thread that stops the actor.
    Core::Ref<Core::Mutex> m_timerLock;
    Core::Ref<Core::Timer> m_expiryTimer;
};
