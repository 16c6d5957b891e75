#pragma once

#include "core/collection/Map.h"
#include "core/collection/ResultList.h"
#include "core/collection/Tuple.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

class InvocationResult;
class InvokeKeyReq;
class InvokeMemberReq;
class Space;

// What a language binding offers the invocation workers: running the
// invocables registered through it, and telling its callers the outcome of
// their asynchronous operations. One object per process, called from every
// worker thread at once.
class InvokeService : public Core::Object {
public:
    ~InvokeService() override = default;

    // Runs the invocable the request names on this member; result receives
    // its answer map (or stays empty).
    virtual Core::Ref<Core::Exception> invoke(Core::Ref<Core::Map>& result, Space* space,
                                              InvokeMemberReq* request) = 0;
    virtual Core::Ref<Core::Exception> invoke(Core::Ref<Core::Map>& result, Space* space,
                                              InvokeKeyReq* request) = 0;
    // An asynchronous space operation failed.
    virtual Core::Ref<Core::Exception> notifySpaceResult(Core::Exception* error, Core::Map* closure) = 0;
    // An asynchronous space operation succeeded, with its tuple or none.
    virtual Core::Ref<Core::Exception> notifySpaceResult(Core::Tuple* tuple, Core::Map* closure) = 0;
    virtual Core::Ref<Core::Exception> notifySpaceResultList(Core::ResultList* results,
                                                             Core::Map* closure) = 0;
    virtual Core::Ref<Core::Exception> notifyInvokeResult(InvocationResult* result, Core::Map* closure) = 0;
    virtual Core::Ref<Core::Exception> notifyInvokeResultList(Core::ResultList* results,
                                                              Core::Map* closure) = 0;
    // On a worker's own thread, when it stops or goes.
    virtual Core::Ref<Core::Exception> close() = 0;
};
