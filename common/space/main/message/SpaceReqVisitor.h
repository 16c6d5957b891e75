#pragma once

#include "core/lang/Exception.h"

class CancelReq;
class CleanReq;
class ClearAllReq;
class ClearReq;
class CommitReq;
class CompleteReq;
class CursorAllReq;
class CursorReq;
class ForwardReq;
class GenericManyReq;
class GenericReq;
class GetAllEntryCountReq;
class GetEntriesReq;
class GetEntryCountReq;
class GetReq;
class GetSpaceStateReq;
class InvokeKeyReq;
class InvokeMemberReq;
class LoadReq;
class LockReq;
class MapReq;
class PeerChangeReq;
class PersistReq;
class PutReq;
class QueryAllReq;
class QueryReq;
class ReadReq;
class RollbackReq;
class RouteReq;
class SyncGetReq;
class SyncReq;
class TakeReq;
class TriggerSyncReq;
class UnlockReq;
class UpdateAllReq;
class UpdateKeyReq;
class UpdateReq;

// What a space's request processor does with each request class: a received
// request's accept calls the operation of its own class. A plain interface
// (no base, no state); every default answers "bad_req".
class SpaceReqVisitor {
public:
    virtual Core::Ref<Core::Exception> process(CancelReq* message);
    virtual Core::Ref<Core::Exception> process(ClearAllReq* message);
    virtual Core::Ref<Core::Exception> process(ClearReq* message);
    virtual Core::Ref<Core::Exception> process(CleanReq* message);
    virtual Core::Ref<Core::Exception> process(CommitReq* message);
    virtual Core::Ref<Core::Exception> process(CompleteReq* message);
    virtual Core::Ref<Core::Exception> process(ForwardReq* message);
    virtual Core::Ref<Core::Exception> process(GetAllEntryCountReq* message);
    virtual Core::Ref<Core::Exception> process(GetEntriesReq* message);
    virtual Core::Ref<Core::Exception> process(GetEntryCountReq* message);
    virtual Core::Ref<Core::Exception> process(GetReq* message);
    virtual Core::Ref<Core::Exception> process(GetSpaceStateReq* message);
    virtual Core::Ref<Core::Exception> process(InvokeMemberReq* message);
    virtual Core::Ref<Core::Exception> process(InvokeKeyReq* message);
    virtual Core::Ref<Core::Exception> process(LockReq* message);
    virtual Core::Ref<Core::Exception> process(MapReq* message);
    virtual Core::Ref<Core::Exception> process(PeerChangeReq* message);
    virtual Core::Ref<Core::Exception> process(PutReq* message);
    virtual Core::Ref<Core::Exception> process(QueryReq* message);
    virtual Core::Ref<Core::Exception> process(QueryAllReq* message);
    virtual Core::Ref<Core::Exception> process(RollbackReq* message);
    virtual Core::Ref<Core::Exception> process(SyncReq* message);
    virtual Core::Ref<Core::Exception> process(SyncGetReq* message);
    virtual Core::Ref<Core::Exception> process(TakeReq* message);
    virtual Core::Ref<Core::Exception> process(UnlockReq* message);
    virtual Core::Ref<Core::Exception> process(PersistReq* message);
    virtual Core::Ref<Core::Exception> process(ReadReq* message);
    virtual Core::Ref<Core::Exception> process(RouteReq* message);
    virtual Core::Ref<Core::Exception> process(TriggerSyncReq* message);
    virtual Core::Ref<Core::Exception> process(CursorReq* message);
    virtual Core::Ref<Core::Exception> process(LoadReq* message);
    virtual Core::Ref<Core::Exception> process(CursorAllReq* message);
    virtual Core::Ref<Core::Exception> process(GenericManyReq* message);
    virtual Core::Ref<Core::Exception> process(GenericReq* message);
    virtual Core::Ref<Core::Exception> process(UpdateReq* message);
    virtual Core::Ref<Core::Exception> process(UpdateAllReq* message);
    virtual Core::Ref<Core::Exception> process(UpdateKeyReq* message);
};
