#pragma once

#include "common/site/LogCleaner.h"
#include "common/site/LogPlayer.h"
#include "common/site/SiteDef.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceMemberDef.h"
#include "common/space/system/SpaceStateSpace.h"
#include "core/collection/Map.h"
#include "core/concurrency/Mutex.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/services/transport/base/Dispatcher.h"

class Gmp;
class Metaspace;

// The member's one space manager. What is here: the metaspace's
// "$space_state" space and the replication log's player and cleaner that the
// spaces' membership and state components reach through it, and the life
// cycle a metaspace drives (initialise, system spaces, leave, stop). The
// system spaces and user spaces themselves are not built yet: creating the
// system spaces gives only the local site definition, and every operation on
// a user space is refused with "request_not_supported".
class SpaceManager : public Core::Object {
public:
    SpaceManager();
    ~SpaceManager() override;

    SpaceStateSpace* getSpaceStateSpace() const { return m_spaceStateSpace.get(); }
    LogPlayer* getLogPlayer() const { return m_logPlayer.get(); }
    LogCleaner* getLogCleaner() const { return m_logCleaner.get(); }

    // Binds the manager to its metaspace's parts and reads the auto-join
    // settings; an auto-join role other than "seeder" or "leech" is logged
    // and taken as "seeder".
    Core::Ref<Core::Exception> initialize(Metaspace* metaspace, Gmp* gmp,
                                          Core::Dispatcher* dispatcher, Core::Map* config);
    // Stops the recovery workers when there are any; never fails.
    void stop() const;

    // Whether the space-definition system space exists (after
    // createSystemSpaces).
    bool holdsSpaceDefs() const;
    // The local site definition, null before the system spaces exist.
    Core::Ref<SiteDef> getLocalSiteDef() const;
    bool isAutojoin() const { return m_autojoin; }
    const Core::StringValue& getAutojoinRole() const { return m_autojoinRole; }

    Core::Ref<Core::Exception> createSystemSpaces();
    Core::Ref<Core::Exception> joinSystemSpaces();
    Core::Ref<Core::Exception> leaveSpaces();
    Core::Ref<Core::Exception> resetSpaces();
    Core::Ref<Core::Exception> defineSpace(FullSpaceDef* def);
    Core::Ref<Core::Exception> alterSpace(FullSpaceDef* def);
    Core::Ref<Core::Exception> joinSpace(Core::Ref<Space>& space, const Core::StringValue& name,
                                         SpaceMemberDef* memberDef);
    Core::Ref<Core::Exception> destroySpace(Space* space, SpaceMemberDef::DistributionRole role,
                                            bool forceLeave);
    Core::Ref<Core::Exception> dropSpace(const Core::StringValue& name, bool doClientCheck);
    void removeSpace(const Core::StringValue& name);
    Core::Ref<Core::Exception> recoverSpace(const Core::StringValue& name, int recoveryPolicy,
                                            bool keepFiles, int quorumSize, bool recoveryAsync);
    Core::Ref<Core::Exception> recover(int recoveryPolicy, bool keepFiles, int quorumSize,
                                       int threadCount, bool recoveryAsync);
    Core::Ref<Core::Exception> resumeSpace(const Core::StringValue& name);
    Core::Ref<Core::Exception> resetSpace(const Core::StringValue& name);
    // Each takes the whole request map ("space_name", "result_map").
    Core::Ref<Core::Exception> suspendPersistence(Core::Map* request);
    Core::Ref<Core::Exception> resumePersistence(Core::Map* request);
    Core::Ref<Core::Exception> cleanupDatastore(Core::Map* request);
    Core::Ref<Core::Exception> autoJoinSpace(const Core::StringValue& name);

private:
    // The request's result map after the request map was checked.
    static Core::Ref<Core::Exception> checkRequest(Core::Map* request);

    Core::Ref<SpaceStateSpace> m_spaceStateSpace;
    Core::Ref<LogPlayer> m_logPlayer;
    Core::Ref<LogCleaner> m_logCleaner;
    Core::Ref<Core::Mutex> m_lock;
    Core::StringValue m_logModule;
    Core::Ref<Core::Map> m_config;
    Core::Ref<SiteDef> m_localSiteDef;
    bool m_systemSeeder;
    bool m_autojoin;
    Core::StringValue m_autojoinRole;
};
