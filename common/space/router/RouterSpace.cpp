#include "common/space/router/RouterSpace.h"

#include "common/space/main/SpaceErrors.h"

RouterSpace::~RouterSpace() = default;

Core::Ref<Core::Exception> RouterSpace::routePutAsync(PutUpdate*, Core::Object*) {
    return XQ_ERROR(SpaceErrors::ROUTER_NOT_ATTACHED, "no router is attached");
}

Core::Ref<Core::Exception> RouterSpace::routeTakeAsync(TakeUpdate*, Core::Object*) {
    return XQ_ERROR(SpaceErrors::ROUTER_NOT_ATTACHED, "no router is attached");
}

Core::Ref<Core::Exception> RouterSpace::routeTransactionAsync(TransactionLog*, Core::Object*, bool, bool) {
    return XQ_ERROR(SpaceErrors::ROUTER_NOT_ATTACHED, "no router is attached");
}
