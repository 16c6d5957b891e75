#include "common/space/main/message/SpaceUpdateVisitor.h"

#include "common/space/main/SpaceErrors.h"

// Every default refuses the message: a processor answers only what it
// overrides.
Core::Ref<Core::Exception> SpaceUpdateVisitor::process(LockUpdate*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_UPDATE, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceUpdateVisitor::process(PutUpdate*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_UPDATE, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceUpdateVisitor::process(RollbackUpdate*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_UPDATE, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceUpdateVisitor::process(TakeUpdate*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_UPDATE, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceUpdateVisitor::process(UnlockUpdate*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_UPDATE, XQ_FILE, __LINE__, "process"));
}
