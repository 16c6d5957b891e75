#include "common/space/main/message/SpaceReqVisitor.h"

#include "common/space/main/SpaceErrors.h"

// Every default refuses the message: a processor answers only what it
// overrides.
Core::Ref<Core::Exception> SpaceReqVisitor::process(CancelReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(ClearAllReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(ClearReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(CleanReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(CommitReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(CompleteReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(ForwardReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(GetAllEntryCountReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(GetEntriesReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(GetEntryCountReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(GetReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(GetSpaceStateReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(InvokeMemberReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(InvokeKeyReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(LockReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(MapReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(PeerChangeReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(PutReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(QueryReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(QueryAllReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(RollbackReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(SyncReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(SyncGetReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(TakeReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(UnlockReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(PersistReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(ReadReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(RouteReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(TriggerSyncReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(CursorReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(LoadReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(CursorAllReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(GenericManyReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(GenericReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(UpdateReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(UpdateAllReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> SpaceReqVisitor::process(UpdateKeyReq*) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}
