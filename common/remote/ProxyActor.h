#pragma once

#include "core/concurrency/Mutex.h"
#include <vector>

#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/model/Actor.h"
#include "core/services/transport/base/Dispatcher.h"

class Metaspace;
class RemoteClientManager;

// The metaspace's actor for remote clients. It receives what remote clients
// send, under the metaspace's name followed by ".$proxy" and under the empty
// key (connection events). Serving the clients' requests comes with the
// proxy service; until then what arrives is logged at FINE and dropped.
class ProxyActor : public Core::Actor {
public:
    ProxyActor();
    // Stops the actor and detaches it wherever it is attached.
    ~ProxyActor() override;

    // Names the actor and attaches it to the dispatcher under both keys.
    // Always null.
    Core::Ref<Core::Exception> initialize(Metaspace* metaspace, RemoteClientManager* manager,
                                          Core::Dispatcher* dispatcher);
    // Attaches the actor to one more dispatcher under both keys (the remote
    // clients' listen server has its own).
    void attach(Core::Dispatcher* dispatcher);

    // Detaches from every dispatcher, then stops the actor.
    Core::Ref<Core::Exception> stop() override;

protected:
    void processObject(Core::Object* object) override;

private:
    void detachAll();

    RemoteClientManager* m_manager;
    Core::Ref<Core::Mutex> m_lock;
    std::vector<Core::Ref<Core::Dispatcher> > m_dispatchers;
};
