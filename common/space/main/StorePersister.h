#pragma once

#include "common/space/main/StoreUpdate.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"

// What the entry store asks of its space's persister space: hand a buffered
// write over (synchronously or through the asynchronous queue, by the
// space's persistence policy), queue a retried write, and whether
// persistence is suspended.
class StorePersister {
public:
    virtual ~StorePersister() = default;

    virtual Core::Ref<Core::Exception> persistPut(StoreUpdate* update) = 0;
    virtual Core::Ref<Core::Exception> persistTake(StoreUpdate* update) = 0;
    virtual Core::Ref<Core::Exception> asyncPersistPut(StoreUpdate* update) = 0;
    virtual Core::Ref<Core::Exception> asyncPersistTake(StoreUpdate* update) = 0;
    virtual bool isSuspended() const = 0;
    // Performs a re-initialisation of the persister link that was asked for
    // while writes were outstanding.
    virtual Core::Ref<Core::Exception> tryReset() { return Core::Ref<Core::Exception>(); }
};
