#include "common/space/query/main/result/QueryStats.h"

#include <ctime>
#include <ostream>

#include "core/collection/FieldDef.h"
#include "core/collection/TupleDef.h"
#include "core/lang/BigEndian.h"

const Core::StringValue QueryStats::REQUEST_ID("request_id");
const Core::StringValue QueryStats::SPACE_NAME("space_name");
const Core::StringValue QueryStats::MEMBER_NAME("member_name");
const Core::StringValue QueryStats::MEMBER_ID("member_id");
const Core::StringValue QueryStats::PROCESS_ID("process_id");
const Core::StringValue QueryStats::PARENT_REQUEST_ID("parent_request_id");
const Core::StringValue QueryStats::QUERY_TYPE("query_type");
const Core::StringValue QueryStats::START_TIME("start_time");
const Core::StringValue QueryStats::FILTER("filter");
const Core::StringValue QueryStats::SCAN_TYPE("scan_type");
const Core::StringValue QueryStats::INDEX_NAME("index_name");
const Core::StringValue QueryStats::ESTIMATED_COST("estimated_cost");
const Core::StringValue QueryStats::ACTUAL_COST("actual_cost");
const Core::StringValue QueryStats::STATUS_FIELD("query_status");
const Core::StringValue QueryStats::END_TIME("end_time");
const Core::StringValue QueryStats::LIMIT("limit");
const Core::StringValue QueryStats::ABORT("abort");

QueryStats::QueryStats(Core::Tuple* tuple)
    : m_tuple(Core::Ref<Core::Tuple>::share(tuple)),
      m_limit(nullptr),
      m_status(nullptr),
      m_processId(nullptr),
      m_actualCost(nullptr),
      m_estimatedCost(nullptr),
      m_startTime(nullptr),
      m_endTime(nullptr),
      m_abort(nullptr) {
    if (!m_tuple) return;
    m_spaceName = textOf(SPACE_NAME);
    m_memberName = textOf(MEMBER_NAME);
    m_memberId = textOf(MEMBER_ID);
    m_indexName = textOf(INDEX_NAME);
    m_scanType = textOf(SCAN_TYPE);
    m_filter = textOf(FILTER);
    m_queryType = textOf(QUERY_TYPE);
    const Core::StringValue request = textOf(REQUEST_ID);
    if (request.length() != 0) {
        m_requestId = new Core::ResourceId();
        if (m_requestId->fromString(request)) m_requestId.reset();
    }
    if (viewOf(PARENT_REQUEST_ID)) {
        const Core::StringValue parent = textOf(PARENT_REQUEST_ID);
        if (parent.length() != 0) {
            m_parentRequestId = new Core::ResourceId();
            if (m_parentRequestId->fromString(parent)) m_parentRequestId.reset();
        }
    }
    m_status = viewOf(STATUS_FIELD);
    m_limit = viewOf(LIMIT);
    m_processId = viewOf(PROCESS_ID);
    m_actualCost = viewOf(ACTUAL_COST);
    m_estimatedCost = viewOf(ESTIMATED_COST);
    m_startTime = viewOf(START_TIME);
    m_endTime = viewOf(END_TIME);
    m_abort = viewOf(ABORT);
}

QueryStats::~QueryStats() = default;

Core::StringValue QueryStats::textOf(const Core::StringValue& field) const {
    Core::TupleDef* def = m_tuple->getTupleDef();
    if (!def || !def->getFieldDef(field)) return Core::StringValue();
    const Core::Value value = m_tuple->getValueByName(field);
    Core::String* text = value.getType() == Core::TYPE_STRING ? value.getString() : nullptr;
    if (!text) return Core::StringValue();
    Core::StringValue copy(Core::Ref<Core::String>::share(text));
    return copy.length() == 0 ? Core::StringValue() : copy;
}

char* QueryStats::viewOf(const Core::StringValue& field) const {
    Core::TupleDef* def = m_tuple->getTupleDef();
    Core::FieldDef* fieldDef = def ? def->getFieldDef(field) : nullptr;
    return fieldDef ? m_tuple->getDataByPos(fieldDef->getPosition()) : nullptr;
}

int64_t QueryStats::read64(const char* view) {
    return view ? static_cast<int64_t>(Core::BigEndian::read64(view)) : 0;
}

void QueryStats::write64(char* view, int64_t v) {
    if (view) Core::BigEndian::write64(view, static_cast<uint64_t>(v));
}

QueryStats::Status QueryStats::getStatus() const {
    return static_cast<Status>(m_status ? static_cast<int32_t>(Core::BigEndian::read32(m_status)) : 0);
}

void QueryStats::setStatus(Status status) {
    if (m_status) Core::BigEndian::write32(m_status, static_cast<uint32_t>(status));
}

bool QueryStats::isAbort() const {
    return m_abort && __atomic_load_n(reinterpret_cast<unsigned char*>(m_abort), __ATOMIC_ACQUIRE) != 0;
}

void QueryStats::setAbort(bool abort) {
    if (m_abort) __atomic_store_n(reinterpret_cast<unsigned char*>(m_abort), abort ? 1 : 0, __ATOMIC_RELEASE);
}

Core::StringValue QueryStats::getStatusAsString(Status status) {
    static const Core::StringValue NAMES[] = {"In Progress", "Sending response", "Completed", "Failed", "Aborted"};
    static const Core::StringValue UNKNOWN("Unknown");
    const int32_t n = static_cast<int32_t>(status);
    return n >= 0 && n <= ABORTED ? NAMES[n] : UNKNOWN;
}

Core::StringValue QueryStats::getStatusAsString() const { return getStatusAsString(getStatus()); }

int64_t QueryStats::getDuration() const {
    int64_t end = getEndTime();
    if (end == 0) end = static_cast<int64_t>(::time(nullptr));
    return end - getStartTime();
}

void QueryStats::streamOut(std::ostream& out, Core::Format, int indent) const {
    const std::string pad(static_cast<size_t>(indent < 0 ? 0 : indent), '\t');
    out << pad << "<QueryStats>\n"
        << pad << "\t<space_name>" << m_spaceName << "</space_name>\n"
        << pad << "\t<member_name>" << m_memberName << "</member_name>\n"
        << pad << "\t<member_id>" << m_memberId << "</member_id>\n"
        << pad << "\t<process_id>" << getProcessId() << "</process_id>\n"
        << pad << "</QueryStats>";
}
