#pragma once

#include <mutex>

#include "common/site/TransactionLog.h"
#include "common/space/main/Space.h"
#include "common/space/router/Router.h"
#include "core/collection/Map.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

class PutUpdate;
class TakeUpdate;

// The companion space "$r." + name that carries a routed space's writes to
// its router. The space manager creates it beside the routed space; the
// routed space's actor hands it the attach and detach signals, which this
// space's own actor answers. Until a router is attached every hand-over of
// a write is refused with "router_not_attached", so no write waits for a
// router answer that never comes.
class RouterSpace : public Space {
public:
    RouterSpace();
    // Bound to the space it accompanies, which it does not hold.
    explicit RouterSpace(Space* accompanied);
    ~RouterSpace() override;

    Space* getAccompaniedSpace() const { return m_accompanied; }
    Core::Ref<SpaceActor> createSpaceActor() override;

    // Hands the "space.set_router" or "space.clear_router" map of the
    // accompanied space's actor to this space's actor at level 0.
    using Space::clearRouter;
    using Space::setRouter;
    virtual Core::Ref<Core::Exception> setRouter(Core::Map* map);
    virtual Core::Ref<Core::Exception> clearRouter(Core::Map* map);

    // On this space's actor: starts and opens the router and keeps it;
    // closes and stops the kept one. A clear must name the router attached.
    Core::Ref<Core::Exception> attachRouter(Router* router);
    Core::Ref<Core::Exception> detachRouter(Router* router);
    Core::Ref<Router> getRouter() const;

    // Hands an applied write to the router; its answer reaches the space's
    // actor later with cookie.
    virtual Core::Ref<Core::Exception> routePutAsync(PutUpdate* update, Core::Object* cookie);
    virtual Core::Ref<Core::Exception> routeTakeAsync(TakeUpdate* update, Core::Object* cookie);
    // The same for a site-replication log record; replaced says the write
    // replaced an entry, undoOnFailure goes with the route request.
    virtual Core::Ref<Core::Exception> routeTransactionAsync(TransactionLog* record, Core::Object* cookie,
                                                             bool replaced, bool undoOnFailure);

private:
    Space* m_accompanied;
    mutable std::mutex m_routerLock;
    Core::Ref<Router> m_router;
};
