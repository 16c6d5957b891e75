// Update and clear of every matching entry from the space object: one
// request that this member's request processing fans out to every seeder,
// answered with each member's count.

#include <sstream>

#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/ClearAllReq.h"
#include "common/space/main/message/ObjectAck.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/UpdateAllReq.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/query/filter/QueryParser.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "common/space/query/filter/UpdateStmt.h"
#include "core/collection/TreeMap.h"
#include "core/system/Log.h"

namespace {

Core::Ref<Core::Exception> framed(Core::Ref<Core::Exception> err, const char* operation) {
    if (err) err->trace(XQ_FILE, __LINE__, operation);
    return err;
}

// The per-member counts of a finished request, or its error.
Core::Ref<Core::Exception> countsOf(SpaceRequest* request, Core::Ref<Core::Map>& result, const char* operation) {
    SpaceRsp* response = request->getResponse();
    if (!response) return framed(XQ_ERROR(SpaceErrors::NO_RSP, ""), operation);
    if (auto* ack = dynamic_cast<ObjectAck*>(response)) {
        result = Core::Ref<Core::Map>::share(dynamic_cast<Core::TreeMap*>(ack->getObject()));
        return nullptr;
    }
    if (auto* nack = dynamic_cast<SpaceNack*>(response)) {
        if (Core::Exception* carried = nack->getException()) {
            Core::Ref<Core::Exception> err = carried->copy();
            return framed(err, operation);
        }
    }
    std::ostringstream dump;
    response->streamOut(dump, Core::FORMAT_EXPANDED, 0);
    return framed(XQ_ERROR(SpaceErrors::BAD_RSP, "\n" + dump.str()), operation);
}

uint64_t sumOf(Core::Map* counts) {
    uint64_t sum = 0;
    if (!counts) return sum;
    const Core::Map* map = counts;
    for (Core::MapConstIter it = map->begin(); it != map->end(); ++it)
        if (const Core::Value* value = it.value()) sum += value->getUint64();
    return sum;
}

}  // namespace

Core::Ref<Core::Exception> Space::update(Core::Ref<Core::Map>& result, const Core::StringValue& statement,
                                         bool inPlace) {
    XQ_LOG(m_logModule, static_cast<Core::LogDefs::Level>(3), "update filter=" << statement);
    XQ_RETURN_IF_ERROR(checkNotOnActor("update"));
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<QueryParser> parser(new QueryParser(m_logModule));
    Core::Ref<UpdateStmt> stmt;
    Core::Ref<Core::Exception> err = parser->parse(stmt, statement);
    if (err) return framed(err, "update");
    err = stmt->verify(def ? def->getTupleDef() : nullptr, inPlace);
    if (err) return framed(err, "update");
    result = nullptr;
    Core::Ref<Core::ResourceId> requestId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, def.get(), "update"));
    Core::Ref<UpdateAllReq> message(new UpdateAllReq(requestId.get(), stmt.get(), inPlace, nullptr));
    Core::Ref<SpaceRequest> request = newRequest(message.get(), def.get(), true, SpaceRequest::NO_LIFE, false);
    XQ_RETURN_IF_ERROR(send(request.get(), 2, "update"));
    XQ_RETURN_IF_ERROR(countsOf(request.get(), result, "update"));
    return nullptr;
}

Core::Ref<Core::Exception> Space::update(uint64_t& count, const Core::StringValue& statement, bool inPlace) {
    count = 0;
    Core::Ref<Core::Map> counts;
    XQ_RETURN_IF_ERROR(update(counts, statement, inPlace));
    count = sumOf(counts.get());
    return nullptr;
}

Core::Ref<Core::Exception> Space::clear(Core::Ref<Core::Map>& result, const Core::StringValue& filterText) {
    XQ_LOG(m_logModule, static_cast<Core::LogDefs::Level>(3), "clear filter=" << filterText);
    result = nullptr;
    XQ_RETURN_IF_ERROR(checkNotOnActor("clear"));
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::ResourceId> requestId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, def.get(), "clear"));
    Core::Ref<SpaceFilter> filter(new SpaceFilter(filterText));
    Core::Ref<Core::Exception> err = filter->initialize(m_logModule);
    if (err) return framed(err, "clear");
    Core::Ref<ClearAllReq> message(new ClearAllReq(requestId.get(), filter.get()));
    Core::Ref<SpaceRequest> request = newRequest(message.get(), def.get(), true, SpaceRequest::NO_LIFE, false);
    XQ_RETURN_IF_ERROR(send(request.get(), 2, "clear"));
    XQ_RETURN_IF_ERROR(countsOf(request.get(), result, "clear"));
    return nullptr;
}

Core::Ref<Core::Exception> Space::clear(uint64_t& count, const Core::StringValue& filter) {
    count = 0;
    Core::Ref<Core::Map> counts;
    XQ_RETURN_IF_ERROR(clear(counts, filter));
    count = sumOf(counts.get());
    return nullptr;
}
