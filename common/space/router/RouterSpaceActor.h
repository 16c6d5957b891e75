#pragma once

#include "common/space/main/SpaceActor.h"

class RouterSpace;

// The router companion's actor: besides a space's work it takes the attach
// and detach maps the routed space's actor hands on, installs or removes
// the router in its companion, and answers the routed space's actor.
class RouterSpaceActor : public SpaceActor {
public:
    // The companion outlives its actor: it stops the actor before it goes.
    explicit RouterSpaceActor(RouterSpace* space);
    ~RouterSpaceActor() override;

    Core::Ref<Core::Exception> processMap(Core::Map* map, Core::Connection* connection) override;

private:
    RouterSpace* m_routerSpace;
};
