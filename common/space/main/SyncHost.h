#pragma once

#include <cstdint>

#include "common/space/main/Entry.h"
#include "common/space/main/request/SpaceRequest.h"
#include "core/collection/Vector.h"
#include "core/concurrency/Lock.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/services/basic/ResourceId.h"

// What a redistribution sync needs of its space: the entry store's walk,
// request ids, the actor's processing of a request on the current thread,
// the report of a synched view to the membership layer and the space's
// state. Everything is called on the space's actor thread.
class SyncHost {
public:
    virtual ~SyncHost() = default;

    // The next entry to send with its sync seeders (nodes); none at the end.
    virtual Core::Ref<Core::Exception> nextSyncEntry(Core::Ref<Entry>& entry, Core::Ref<Core::Vector>& seeders) = 0;
    // Sends the walk back to the first entry, or to its end.
    virtual void resetSyncWalk() = 0;
    virtual void cancelSyncWalk() = 0;
    virtual Core::Ref<Core::Exception> createRequestId(Core::Ref<Core::ResourceId>& id) = 0;
    // Processes the request at once, like any other request of this member.
    virtual Core::Ref<Core::Exception> processRequest(SpaceRequest* request) = 0;
    virtual Core::Ref<Core::Exception> syncedView(uint32_t viewNum) = 0;
    // A shared-nothing space in the recover state has nothing to send: its
    // data comes back from the data-store files.
    virtual bool isRecoveringSharedNothing() const = 0;
    virtual uint32_t getAcceptedViewNum() const = 0;
    virtual Core::Lock* getSpaceLock() = 0;
};
