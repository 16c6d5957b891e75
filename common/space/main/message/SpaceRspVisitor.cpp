#include "common/space/main/message/SpaceRspVisitor.h"

#include "common/space/main/SpaceErrors.h"

// Every default refuses the message: a processor answers only what it
// overrides.
Core::Ref<Core::Exception> SpaceRspVisitor::process(SpaceAck*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(SpaceNack*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(CancelAck*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(ClearAck*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(CleanAck*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(GetAck*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(GetEntryCountAck*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(GenericAck*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(InvokeRsp*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(LockAck*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(ObjectAck*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(PutAck*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(SyncAck*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(TriggerSyncAck*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(TakeAck*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(UnlockAck*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(LockUpdate*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(PutUpdate*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(RollbackUpdate*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(TakeUpdate*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(UnlockUpdate*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(PersistAck*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(ReadRsp*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(RouteAck*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(QueryAck*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(QueryAllAck*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(CursorAck*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceRspVisitor::process(MapAck*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_RSP, XQ_FILE, __LINE__, "process"));
}
