// Entry counts, field extremes and query plans from the space object: one
// generic call that this member's request processing sends to every seeder,
// answered with each seeder's map by member id text.

#include <cstring>
#include <sstream>

#include "common/space/SpaceManager.h"
#include "common/space/listener/ListenerDef.h"
#include "common/space/listener/SpaceBrowser.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/GenericManyReq.h"
#include "common/space/main/message/ObjectAck.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/RangeNode.h"
#include "common/space/system/SpaceStats.h"
#include "common/space/system/SpaceStatsSpace.h"
#include "core/collection/HashMap.h"
#include "core/lang/String.h"
#include "core/collection/TreeMap.h"
#include "core/system/Log.h"

namespace {

Core::Ref<Core::Exception> framed(Core::Ref<Core::Exception> err, const char* operation) {
    if (err) err->trace(XQ_FILE, __LINE__, operation);
    return err;
}

const Core::Map* mapOf(const Core::Value* value) {
    return value ? dynamic_cast<const Core::Map*>(value->getObject()) : nullptr;
}

std::string textOf(const Core::Map* map, const char* key) {
    const Core::Value* value = map ? map->getValue(Core::Value(key)) : nullptr;
    Core::String* text = value ? value->getString() : nullptr;
    return text ? text->c_str() : std::string();
}

}  // namespace


Core::Ref<Core::Exception> Space::gatherGeneric(Core::Ref<Core::Map>& answers, Core::Map* params, bool forReady,
                                                const char* operation) {
    answers = nullptr;
    XQ_RETURN_IF_ERROR(checkNotOnActor(operation));
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::ResourceId> requestId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, def.get(), operation));
    Core::Ref<GenericManyReq> message(new GenericManyReq(requestId.get(), params));
    message->setForReady(forReady);
    Core::Ref<SpaceRequest> request = newRequest(message.get(), def.get(), true, SpaceRequest::NO_LIFE, false);
    XQ_RETURN_IF_ERROR(send(request.get(), 2, operation));
    SpaceRsp* response = request->getResponse();
    if (!response) return framed(XQ_ERROR(SpaceErrors::NO_RSP, ""), operation);
    if (auto* ack = dynamic_cast<ObjectAck*>(response)) {
        answers = Core::Ref<Core::Map>::share(dynamic_cast<Core::TreeMap*>(ack->getObject()));
        return nullptr;
    }
    if (auto* nack = dynamic_cast<SpaceNack*>(response)) {
        if (Core::Exception* carried = nack->getException()) return framed(carried->copy(), operation);
    }
    std::ostringstream dump;
    response->streamOut(dump, Core::FORMAT_EXPANDED, 0);
    return framed(XQ_ERROR(SpaceErrors::BAD_RSP, "\n" + dump.str()), operation);
}

Core::Ref<Core::Exception> Space::getEntryHandlesCount(Core::Ref<Core::Map>& counts, unsigned int instanceNum,
                                                       const Core::StringValue& filter) {
    XQ_LOG(m_logModule, static_cast<Core::LogDefs::Level>(3), "getEntryHandlesCount filter=" << filter);
    Core::Ref<Core::HashMap> params(new Core::HashMap());
    params->insert(Core::Value("$method"), Core::Value("size"));
    params->insert(Core::Value("filter"), Core::Value::fromString(filter));
    params->insert(Core::Value("instance_num"), Core::Value(static_cast<uint32_t>(instanceNum)));
    return gatherGeneric(counts, params.get(), true, "getEntryHandlesCount");
}

Core::Ref<Core::Exception> Space::getEntryHandlesCount(unsigned long& count, unsigned int instanceNum,
                                                       const Core::StringValue& filter) {
    XQ_LOG(m_logModule, static_cast<Core::LogDefs::Level>(6), "Using index scan for size");
    count = 0;
    Core::Ref<Core::Map> counts;
    Core::Ref<Core::Exception> err = getEntryHandlesCount(counts, instanceNum, filter);
    if (err) return framed(err, "getEntryHandlesCount");
    if (!counts) return nullptr;
    const Core::Map* map = counts.get();
    for (Core::MapConstIter it = map->begin(); it != map->end(); ++it) {
        const Core::Map* answer = mapOf(it.value());
        const Core::Value* seederCount = answer ? answer->getValue(Core::Value("count")) : nullptr;
        if (seederCount) count += static_cast<unsigned long>(seederCount->getInt64());
    }
    return nullptr;
}

Core::Ref<Core::Exception> Space::getEntryHandlesCount(unsigned long& count, unsigned int) {
    XQ_LOG(m_logModule, static_cast<Core::LogDefs::Level>(6), "Using space_stats for size");
    count = 0;
    SpaceManager* manager = m_components ? m_components->m_spaceManager.get() : nullptr;
    Core::Ref<SpaceStatsSpace> stats = Core::Ref<SpaceStatsSpace>::share(manager ? manager->getSpaceStatsSpace() : nullptr);
    if (!stats) return XQ_ERROR(SpaceErrors::PEER_NOT_INITIALIZED, "space stats not available");
    // The record is chosen by a condition holding this space's name as a
    // value; the name never becomes filter text.
    const Core::StringValue module = stats->getModuleName();
    Core::Ref<QueryNode> field(new IdentifierNode(module, SpaceStats::STAT_SPACE_NAME));
    Core::Ref<QueryNode> name(new LiteralNode(module, Core::Value::fromString(m_name)));
    Core::Ref<QueryNode> condition(new RangeNode(module, RangeNode::EQ, field.get(), name.get()));
    Core::Ref<ListenerDef> def(new ListenerDef(nullptr, Core::StringValue()));
    def->setEntryScope(ListenerDef::SCOPE_ALL);
    Core::Ref<SpaceBrowser> browser(new SpaceBrowser());
    if (Core::Ref<Core::Exception> err = browser->initialize(stats.get(), def.get(), condition.get())) {
        browser->stop();
        return XQ_ERROR(err->getLastCause(), "Could not browse system stats space");
    }
    for (;;) {
        Core::Ref<Core::Tuple> tuple;
        Core::Ref<Core::Exception> err = browser->getNext(tuple, nullptr, 0);
        if (err) {
            browser->stop();
            // The end of the snapshot: every record is counted.
            if (err->getLastCause() == SpaceErrors::ENTRY_NOT_FOUND) return nullptr;
            return XQ_ERROR(err->getLastCause(), "Could not browse system stats space");
        }
        const Core::Value recordName = tuple->getValueByName(SpaceStats::STAT_SPACE_NAME);
        Core::String* text = recordName.getString();
        // Same length and same bytes; a record of another space means the
        // statistics space answered wrongly, so nothing is summed from it.
        if (!text || text->getLength() != m_name.getString()->getLength() ||
            std::memcmp(text->c_str(), m_name.c_str(), m_name.length()) != 0) {
            browser->stop();
            return XQ_ERROR(SpaceErrors::SPACE_NOT_FOUND, "Space name mismatch");
        }
        count += static_cast<unsigned long>(tuple->getValueByName(SpaceStats::STAT_SEEDER_ORIG_COUNT).getInt64());
    }
}

Core::Ref<Core::Exception> Space::getMax(Core::Ref<Core::Map>& results, const Core::StringValue& field) {
    XQ_LOG(m_logModule, static_cast<Core::LogDefs::Level>(3), "getMax fieldName=" << field);
    Core::Ref<Core::HashMap> params(new Core::HashMap());
    params->insert(Core::Value("$method"), Core::Value("max"));
    params->insert(Core::Value("field"), Core::Value::fromString(field));
    return gatherGeneric(results, params.get(), false, "getMax");
}

Core::Ref<Core::Exception> Space::getMin(Core::Ref<Core::Map>& results, const Core::StringValue& field) {
    XQ_LOG(m_logModule, static_cast<Core::LogDefs::Level>(3), "getMin fieldName=" << field);
    Core::Ref<Core::HashMap> params(new Core::HashMap());
    params->insert(Core::Value("$method"), Core::Value("min"));
    params->insert(Core::Value("field"), Core::Value::fromString(field));
    return gatherGeneric(results, params.get(), false, "getMin");
}

// Folds every seeder's non-empty "result" into extreme; wantSign is +1 for
// the largest, -1 for the smallest.
static void foldExtreme(const Core::Map* answers, Core::Value& extreme, int wantSign) {
    if (!answers) return;
    for (Core::MapConstIter it = answers->begin(); it != answers->end(); ++it) {
        const Core::Map* answer = mapOf(it.value());
        const Core::Value* result = answer ? answer->getValue(Core::Value("result")) : nullptr;
        if (!result || result->isNone()) continue;
        const int64_t order = result->compare(extreme);
        if (extreme.isNone() || (wantSign > 0 ? order > 0 : order < 0)) extreme = *result;
    }
}

Core::Ref<Core::Exception> Space::getMax(Core::Value& maximum, const Core::StringValue& field) {
    Core::Ref<Core::Map> results;
    Core::Ref<Core::Exception> err = getMax(results, field);
    if (err) return framed(err, "getMax");
    foldExtreme(results.get(), maximum, 1);
    return nullptr;
}

Core::Ref<Core::Exception> Space::getMin(Core::Value& minimum, const Core::StringValue& field) {
    Core::Ref<Core::Map> results;
    Core::Ref<Core::Exception> err = getMin(results, field);
    if (err) return framed(err, "getMin");
    foldExtreme(results.get(), minimum, -1);
    return nullptr;
}

Core::Ref<Core::Exception> Space::explainQuery(Core::Ref<Core::Map>& answers, const Core::StringValue& filter) {
    XQ_LOG(m_logModule, static_cast<Core::LogDefs::Level>(3), "explainQuery filter=" << filter);
    Core::Ref<Core::HashMap> params(new Core::HashMap());
    params->insert(Core::Value("$method"), Core::Value("explainQuery"));
    params->insert(Core::Value("filter"), Core::Value::fromString(filter));
    return gatherGeneric(answers, params.get(), true, "explainQuery");
}

Core::Ref<Core::Exception> Space::getExplainQueryMap(Core::Ref<Core::Map>& plans, const Core::StringValue& filter) {
    Core::Ref<Core::Map> answers;
    Core::Ref<Core::Exception> err = explainQuery(answers, filter);
    if (err) return framed(err, "getExplainQueryMap");
    Core::Ref<Core::HashMap> byName(new Core::HashMap());
    if (answers) {
        const Core::Map* map = answers.get();
        for (Core::MapConstIter it = map->begin(); it != map->end(); ++it) {
            const Core::Map* answer = mapOf(it.value());
            const Core::Value* plan = answer ? answer->getValue(Core::Value("plan")) : nullptr;
            if (!mapOf(plan)) continue;
            const std::string name = textOf(mapOf(plan), "member_name");
            byName->insert(Core::Value(name.c_str()), *plan);
        }
    }
    plans = byName;
    return nullptr;
}

Core::Ref<Core::Exception> Space::explainQuery(Core::StringValue& text, const Core::StringValue& filter) {
    Core::Ref<Core::Map> answers;
    Core::Ref<Core::Exception> err = explainQuery(answers, filter);
    if (err) return framed(err, "explainQuery");
    std::string lines;
    if (answers) {
        const Core::Map* map = answers.get();
        for (Core::MapConstIter it = map->begin(); it != map->end(); ++it) {
            const Core::Map* answer = mapOf(it.value());
            const Core::Map* plan = answer ? mapOf(answer->getValue(Core::Value("plan"))) : nullptr;
            const Core::Value* cost = plan ? plan->getValue(Core::Value("estimate_cost")) : nullptr;
            lines += "{ Member-Name: " + textOf(plan, "member_name") + ", Scan-Type: " + textOf(plan, "scan_type") +
                     ", Index-Name: " + textOf(plan, "index_name") +
                     ", Estimate-Cost: " + std::to_string(cost ? cost->getInt64() : 0) + " }\n";
        }
    }
    text = lines.empty() ? Core::StringValue() : Core::StringValue(lines.c_str());
    return nullptr;
}
