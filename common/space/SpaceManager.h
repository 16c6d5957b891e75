#pragma once

#include "common/site/LogCleaner.h"
#include "common/site/LogPlayer.h"
#include "common/space/system/SpaceStateSpace.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

// The member's one space manager. Only what the spaces' membership and state
// components reach through it is here yet: the metaspace's "$space_state"
// space and the replication log's player and cleaner.
class SpaceManager : public Core::Object {
public:
    SpaceManager();
    ~SpaceManager() override;

    SpaceStateSpace* getSpaceStateSpace() const { return m_spaceStateSpace.get(); }
    LogPlayer* getLogPlayer() const { return m_logPlayer.get(); }
    LogCleaner* getLogCleaner() const { return m_logCleaner.get(); }

private:
    Core::Ref<SpaceStateSpace> m_spaceStateSpace;
    Core::Ref<LogPlayer> m_logPlayer;
    Core::Ref<LogCleaner> m_logCleaner;
};
