#pragma once

#include "common/site/TransactionLog.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"

class PutUpdate;
class TakeUpdate;

// The companion space that carries a routed space's writes to its router.
// Only the hand-over of a routed write is here yet; until a router is
// attached every hand-over is refused with "router_not_attached", so no
// write waits for a router answer that never comes.
class RouterSpace : public Core::Object {
public:
    ~RouterSpace() override;

    // Hands an applied write to the router; its answer reaches the space's
    // actor later with cookie.
    virtual Core::Ref<Core::Exception> routePutAsync(PutUpdate* update, Core::Object* cookie);
    virtual Core::Ref<Core::Exception> routeTakeAsync(TakeUpdate* update, Core::Object* cookie);
    // The same for a site-replication log record; replaced says the write
    // replaced an entry, undoOnFailure goes with the route request.
    virtual Core::Ref<Core::Exception> routeTransactionAsync(TransactionLog* record, Core::Object* cookie,
                                                             bool replaced, bool undoOnFailure);
};
