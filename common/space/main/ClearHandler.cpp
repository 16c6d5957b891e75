#include "common/space/main/ClearHandler.h"

#include "common/space/main/RequestProcessor.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/main/message/ClearReq.h"
#include "common/space/main/message/TakeReq.h"
#include "common/space/main/operation/UniqueTuple.h"
#include "common/space/query/filter/QueryStmt.h"
#include "common/space/query/filter/SpaceFilter.h"

ClearHandler::ClearHandler(RequestProcessor* processor, ClearReq* request)
    : SliceHandler(processor, request, "ClearHandler") {}

ClearHandler::~ClearHandler() = default;

ClearReq* ClearHandler::clearReq() const { return static_cast<ClearReq*>(m_request.get()); }

Core::Ref<Core::Exception> ClearHandler::doClear() {
    Core::Ref<Core::Exception> err = runSlices();
    if (err) XQ_TRACE(err);
    return err;
}

QueryStmt* ClearHandler::getStatement() const {
    SpaceFilter* filter = clearReq()->getSpaceFilter();
    return filter ? filter->getQueryStmt() : nullptr;
}

const Core::StringValue& ClearHandler::getStatementText() const { return clearReq()->getFilter(); }

Core::ResourceId* ClearHandler::getFurtherId() const { return clearReq()->getParentRequestId(); }

Core::Ref<Core::Exception> ClearHandler::buildWrite(Core::Ref<SpaceReq>& write, UniqueTuple* row, SpaceDef* def) {
    RequestHost* host = m_processor->getRequestHost();
    Core::Ref<Core::ResourceId> requestId;
    Core::Ref<Core::ResourceId> lockId;
    XQ_RETURN_IF_ERROR(host->createRequestId(requestId));
    XQ_RETURN_IF_ERROR(host->createLockId(lockId));
    QueryStmt* stmt = getStatement();
    // The key fields are enough: a filter decoded from another member may
    // have lost the select list that cuts the rows to them.
    Core::Tuple* tuple = row->getTuple();
    Core::Ref<Core::Tuple> key = tuple->getTupleDef() ? tuple->toKeyTuple() : nullptr;
    // A clear's copies carry no transaction.
    Core::Ref<TakeReq> take(new TakeReq(requestId.get(), key ? key.get() : tuple, nullptr, lockId.get(),
                                        def->getLockTtl(), Core::StringValue::getEmptyString(),
                                        stmt ? stmt->getWhereNode() : nullptr));
    take->setDoForget(true);
    take->setDoClear(true);
    take->setRouted(true);
    write = take;
    return nullptr;
}
