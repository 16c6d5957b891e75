#pragma once

#include "common/space/main/SpaceActor.h"

class PersisterSpace;

// The persister companion's actor: besides a space's work it takes the
// attach and detach maps the persisted space's actor hands on, installs or
// removes the persister in its companion, and answers the persisted
// space's actor.
class PersisterSpaceActor : public SpaceActor {
public:
    // The companion outlives its actor: it stops the actor before it goes.
    explicit PersisterSpaceActor(PersisterSpace* space);
    ~PersisterSpaceActor() override;

    Core::Ref<Core::Exception> processMap(Core::Map* map, Core::Connection* connection) override;
    // The companion's own handling: here the map is the persisted space's,
    // answered whatever the outcome.
    Core::Ref<Core::Exception> setPersister(Core::Map* map) override;
    Core::Ref<Core::Exception> clearPersister(Core::Map* map) override;

private:
    PersisterSpace* m_persisterSpace;
};
