#include "common/space/main/SpaceActorHost.h"

#include "common/space/main/SpaceErrors.h"

// A space without the component that serves these refuses them plainly.

Core::Ref<Core::Exception> SpaceActorHost::setPersister(Core::Map*) {
    return XQ_ERROR(SpaceErrors::PERSISTER_NOT_ATTACHED, "no persister space");
}

Core::Ref<Core::Exception> SpaceActorHost::clearPersister(Core::Map*) {
    return XQ_ERROR(SpaceErrors::PERSISTER_NOT_ATTACHED, "no persister space");
}

Core::Ref<Core::Exception> SpaceActorHost::setRouter(Core::Map*) {
    return XQ_ERROR(SpaceErrors::ROUTER_NOT_ATTACHED, "no router space");
}

Core::Ref<Core::Exception> SpaceActorHost::clearRouter(Core::Map*) {
    return XQ_ERROR(SpaceErrors::ROUTER_NOT_ATTACHED, "no router space");
}

Core::Ref<Core::Exception> SpaceActorHost::attachListener(Core::Map*) {
    return XQ_ERROR(SpaceErrors::METHOD_NOT_SUPPORTED, "no listener manager");
}

Core::Ref<Core::Exception> SpaceActorHost::detachListener(Core::Map*) {
    return XQ_ERROR(SpaceErrors::METHOD_NOT_SUPPORTED, "no listener manager");
}

Core::Ref<Core::Exception> SpaceActorHost::detachAllListeners(Core::Map*) {
    return XQ_ERROR(SpaceErrors::METHOD_NOT_SUPPORTED, "no listener manager");
}

Core::Ref<Core::Exception> SpaceActorHost::recoverNow(const Core::StringValue&, int32_t, bool, int32_t, uint32_t) {
    return XQ_ERROR(SpaceErrors::RECOVER_NOT_SUPPORTED, "no recovery");
}
