#pragma once

#include "core/lang/Exception.h"

class CancelAck;
class CleanAck;
class ClearAck;
class CursorAck;
class GenericAck;
class GetAck;
class GetEntryCountAck;
class InvokeRsp;
class LockAck;
class LockUpdate;
class MapAck;
class ObjectAck;
class PersistAck;
class PutAck;
class PutUpdate;
class QueryAck;
class QueryAllAck;
class ReadRsp;
class RollbackUpdate;
class RouteAck;
class SpaceAck;
class SpaceNack;
class SyncAck;
class TakeAck;
class TakeUpdate;
class TriggerSyncAck;
class UnlockAck;
class UnlockUpdate;

// What a space's response processor does with each response class. The
// update operations are never reached through a response's accept (updates
// accept a SpaceUpdateVisitor). Every default answers "bad_rsp".
class SpaceRspVisitor {
public:
    virtual Core::Ref<Core::Exception> process(SpaceAck* message);
    virtual Core::Ref<Core::Exception> process(SpaceNack* message);
    virtual Core::Ref<Core::Exception> process(CancelAck* message);
    virtual Core::Ref<Core::Exception> process(ClearAck* message);
    virtual Core::Ref<Core::Exception> process(CleanAck* message);
    virtual Core::Ref<Core::Exception> process(GetAck* message);
    virtual Core::Ref<Core::Exception> process(GetEntryCountAck* message);
    virtual Core::Ref<Core::Exception> process(GenericAck* message);
    virtual Core::Ref<Core::Exception> process(InvokeRsp* message);
    virtual Core::Ref<Core::Exception> process(LockAck* message);
    virtual Core::Ref<Core::Exception> process(ObjectAck* message);
    virtual Core::Ref<Core::Exception> process(PutAck* message);
    virtual Core::Ref<Core::Exception> process(SyncAck* message);
    virtual Core::Ref<Core::Exception> process(TriggerSyncAck* message);
    virtual Core::Ref<Core::Exception> process(TakeAck* message);
    virtual Core::Ref<Core::Exception> process(UnlockAck* message);
    virtual Core::Ref<Core::Exception> process(LockUpdate* message);
    virtual Core::Ref<Core::Exception> process(PutUpdate* message);
    virtual Core::Ref<Core::Exception> process(RollbackUpdate* message);
    virtual Core::Ref<Core::Exception> process(TakeUpdate* message);
    virtual Core::Ref<Core::Exception> process(UnlockUpdate* message);
    virtual Core::Ref<Core::Exception> process(PersistAck* message);
    virtual Core::Ref<Core::Exception> process(ReadRsp* message);
    virtual Core::Ref<Core::Exception> process(RouteAck* message);
    virtual Core::Ref<Core::Exception> process(QueryAck* message);
    virtual Core::Ref<Core::Exception> process(QueryAllAck* message);
    virtual Core::Ref<Core::Exception> process(CursorAck* message);
    virtual Core::Ref<Core::Exception> process(MapAck* message);
};
