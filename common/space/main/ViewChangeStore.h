#pragma once

#include "core/lang/Exception.h"
#include "core/lang/Ref.h"

// What a view change needs of the space's entry store: whether a write is
// in progress (a view is accepted only without one), whether the store is
// recovering, and the revisits after members come and go.
class ViewChangeStore {
public:
    virtual ~ViewChangeStore() = default;

    virtual bool hasRequestsInProgress() const = 0;
    virtual bool isRecovering() const = 0;
    virtual void retryOutstandingReqs() = 0;
    virtual void retryDroppedReqs() = 0;
    virtual Core::Ref<Core::Exception> completeViewSync() = 0;
    virtual Core::Ref<Core::Exception> revisitLockedEntries() = 0;
    virtual Core::Ref<Core::Exception> revisitTransactedEntries() = 0;
};
