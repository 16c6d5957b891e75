#include "common/space/main/UpdateHandler.h"

#include "common/space/main/RequestProcessor.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/PutReq.h"
#include "common/space/main/message/UpdateAllReq.h"
#include "common/space/main/message/UpdateKeyReq.h"
#include "common/space/main/operation/UniqueTuple.h"
#include "common/space/query/filter/QueryStmt.h"
#include "common/space/query/filter/UpdateStmt.h"

UpdateHandler::UpdateHandler(RequestProcessor* processor, UpdateAllReq* request)
    : SliceHandler(processor, request, "UpdateHandler") {
    UpdateStmt* stmt = request ? request->getUpdateStmt() : nullptr;
    if (stmt) m_queryStmt = stmt->getQueryStmt();
}

UpdateHandler::~UpdateHandler() = default;

UpdateAllReq* UpdateHandler::updateReq() const { return static_cast<UpdateAllReq*>(m_request.get()); }

Core::Ref<Core::Exception> UpdateHandler::doUpdates() {
    UpdateStmt* stmt = updateReq()->getUpdateStmt();
    if (!m_queryStmt || !stmt->getUpdateList())
        return XQ_ERROR(SpaceErrors::BAD_REQ, "update-all without a statement");
    Core::Ref<Core::Exception> err = runSlices();
    if (err) XQ_TRACE(err);
    return err;
}

const Core::StringValue& UpdateHandler::getStatementText() const {
    UpdateStmt* stmt = updateReq()->getUpdateStmt();
    return stmt ? stmt->getStatementText() : Core::StringValue::getEmptyString();
}

Core::ResourceId* UpdateHandler::getFurtherId() const { return updateReq()->getParentRequestId(); }

Core::Ref<Core::Exception> UpdateHandler::buildWrite(Core::Ref<SpaceReq>& write, UniqueTuple* row, SpaceDef* def) {
    RequestHost* host = m_processor->getRequestHost();
    UpdateStmt* stmt = updateReq()->getUpdateStmt();
    Core::Tuple* tuple = row->getTuple();
    Core::TupleDef* tupleDef = tuple->getTupleDef() ? tuple->getTupleDef() : host->getTupleDef();
    if (updateReq()->isInPlace()) {
        Core::Ref<Core::ResourceId> requestId;
        Core::Ref<Core::ResourceId> lockId;
        XQ_RETURN_IF_ERROR(host->createRequestId(requestId));
        XQ_RETURN_IF_ERROR(host->createLockId(lockId));
        Core::Ref<Core::Tuple> key = tuple->toKeyTuple();
        Core::Ref<UpdateKeyReq> update(new UpdateKeyReq(
            requestId.get(), key ? key.get() : tuple, stmt->getUpdateList(), nullptr, lockId.get(), true,
            def->getTtl(), def->getLockTtl(), Core::StringValue::getEmptyString(), stmt->getWhereNode()));
        update->setDoForget(true);
        update->setRouted(true);
        write = update;
        return nullptr;
    }
    // "$ttl" among the assignments changes the ttl the entry had.
    long ttl = static_cast<long>(row->getTtl());
    Core::Ref<Core::Tuple> updated;
    XQ_RETURN_IF_ERROR(stmt->getUpdateList()->visit(updated, tuple, false, tupleDef, ttl));
    // The batch shares the stored tuple, which an in-place update may still
    // change: the put compares with the values as they were read.
    Core::Ref<Core::Tuple> asRead = tupleDef ? tuple->toSubTuple(tupleDef->getFieldDefList()) : nullptr;
    Core::Ref<Core::ResourceId> requestId;
    Core::Ref<Core::ResourceId> lockId;
    XQ_RETURN_IF_ERROR(host->createRequestId(requestId));
    XQ_RETURN_IF_ERROR(host->createLockId(lockId));
    Core::Ref<PutReq> put(new PutReq(requestId.get(), updated.get(), asRead ? asRead.get() : tuple, nullptr,
                                     lockId.get(), ttl, def->getLockTtl(), Core::StringValue::getEmptyString(),
                                     m_queryStmt->getWhereNode()));
    put->setDoForget(true);
    put->setRouted(true);
    write = put;
    return nullptr;
}
