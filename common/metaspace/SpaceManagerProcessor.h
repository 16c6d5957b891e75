#pragma once

#include "common/metaspace/MetaspaceRequest.h"
#include "core/lang/StringValue.h"

class SpaceManager;

// Runs the "spacemanager." requests of the metaspace actor against the
// member's space manager, to their end on the actor's thread. Each handler
// sets the operation's error as the response (while it is empty) and gives
// the request, except where its comment says otherwise.
class SpaceManagerProcessor {
public:
    SpaceManagerProcessor();

    void initialize(const Core::StringValue& moduleName, SpaceManager* spaceManager);

    // Runs the request when its name is one of ours; false leaves it alone.
    bool process(MetaspaceRequest* request);

    // Only once the space definitions exist; before that the request is
    // dropped without an answer (nobody waits for it).
    void processAutojoinSpace(MetaspaceRequest* request);
    // Clears the response on success.
    void processJoinSystemSpaces(MetaspaceRequest* request);
    void processLeaveSpaces(MetaspaceRequest* request);
    // Tells the handler to continue the reset, whatever the outcome; never
    // answered (nobody waits for it).
    void processResetSpaces(MetaspaceRequest* request);
    void processDefineSpace(MetaspaceRequest* request);
    void processAlterSpace(MetaspaceRequest* request);
    // The joined space becomes the response.
    void processCreateSpace(MetaspaceRequest* request);
    void processDestroySpace(MetaspaceRequest* request);
    void processDropSpace(MetaspaceRequest* request);
    // Always ends with an empty response.
    void processRemoveSpace(MetaspaceRequest* request);
    void processRecoverSpace(MetaspaceRequest* request);
    void processResumeSpace(MetaspaceRequest* request);
    void processResetSpace(MetaspaceRequest* request);
    void processRecover(MetaspaceRequest* request);
    void processCleanupDatastore(MetaspaceRequest* request);
    void processSuspendPersistence(MetaspaceRequest* request);
    void processResumePersistence(MetaspaceRequest* request);

private:
    static void finish(MetaspaceRequest* request, Core::Exception* error);
    // An error for a request whose map lacks what the operation works on.
    static Core::Ref<Core::Exception> missing(const char* key);
    bool ready(MetaspaceRequest* request);

    Core::StringValue m_moduleName;
    SpaceManager* m_spaceManager;
};
