#pragma once

#include <atomic>

#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

class PutUpdate;
class RouterSpace;
class Space;
class TakeUpdate;
class TransactionLog;
class SpaceComponents;

// The site router a routed space hands its applied writes to. Only its life
// cycle is here yet: the space's actor initialises it with the space it
// serves, and the router companion's actor starts and opens it when it is
// attached and closes and stops it when it is detached.
class Router : public Core::Object {
public:
    ~Router() override;

    virtual Core::Ref<Core::Exception> initialize(SpaceComponents* components, Space* space,
                                                  RouterSpace* routerSpace);
    virtual Core::Ref<Core::Exception> start();
    virtual Core::Ref<Core::Exception> open();
    virtual Core::Ref<Core::Exception> close();
    virtual Core::Ref<Core::Exception> stop();

    // An applied write, or a record of the site-replication log, handed on
    // by the router companion; the answer reaches the routed space's actor
    // later with cookie. A router that routes nothing refuses them
    // ("method_not_supported") and the write is undone.
    virtual Core::Ref<Core::Exception> routePut(PutUpdate* update, Core::Object* cookie);
    virtual Core::Ref<Core::Exception> routeTake(TakeUpdate* update, Core::Object* cookie);
    virtual Core::Ref<Core::Exception> routeTransaction(TransactionLog* record, Core::Object* cookie, bool replaced,
                                                       bool undoOnFailure);

    Space* getSpace() const { return m_space; }
    RouterSpace* getRouterSpace() const { return m_routerSpace; }
    bool isOpen() const { return m_open.load(); }

private:
    // Neither is held: the router lives inside the space's life.
    Space* m_space = nullptr;
    RouterSpace* m_routerSpace = nullptr;
    std::atomic<bool> m_open{false};
};
