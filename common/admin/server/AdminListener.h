#pragma once

#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/model/Actor.h"
#include "core/services/transport/base/Dispatcher.h"
#include "core/services/transport/base/Transport.h"

class Metaspace;

// The admin request receiver of a metaspace: an actor attached to the
// metaspace's dispatcher under the metaspace's name followed by
// ".$AdminClient". Running admin commands comes with the admin engine; until
// then what arrives is logged at FINE and dropped.
class AdminListener : public Core::Object {
public:
    explicit AdminListener(const Core::StringValue& name = Core::StringValue());
    // Stops what initialize started.
    ~AdminListener() override;

    // Creates the actor, attaches it and starts it; a start failure is
    // returned.
    Core::Ref<Core::Exception> initialize(Metaspace* metaspace, Core::Transport* ucTransport,
                                          Core::Dispatcher* dispatcher);
    // Detaches the receiver and stops its actor; fine in any state.
    void stop();

    const Core::StringValue& getName() const { return m_name; }
    Core::Actor* getActor() const { return m_actor.get(); }

private:
    Core::StringValue m_name;
    Core::Ref<Core::Actor> m_actor;
    Core::Ref<Core::Dispatcher> m_dispatcher;
};
