#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/collection/Tuple.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/ResourceId.h"

// The statistics of one running query: a typed view over one tuple of the
// query statistics space. The numeric fields are views into the tuple's own
// slots (big-endian), so the walk updates its cost and polls the abort flag
// without building a new tuple. The text fields are copies taken when the
// record is made.
class QueryStats : public Core::Object {
public:
    enum Status : int32_t {
        IN_PROGRESS = 0,
        SENDING_RESPONSE = 1,
        COMPLETED = 2,
        FAILED = 3,
        ABORTED = 4,
    };

    static const Core::StringValue REQUEST_ID;
    static const Core::StringValue SPACE_NAME;
    static const Core::StringValue MEMBER_NAME;
    static const Core::StringValue MEMBER_ID;
    static const Core::StringValue PROCESS_ID;
    static const Core::StringValue PARENT_REQUEST_ID;
    static const Core::StringValue QUERY_TYPE;
    static const Core::StringValue START_TIME;
    static const Core::StringValue FILTER;
    static const Core::StringValue SCAN_TYPE;
    static const Core::StringValue INDEX_NAME;
    static const Core::StringValue ESTIMATED_COST;
    static const Core::StringValue ACTUAL_COST;
    static const Core::StringValue STATUS_FIELD;
    static const Core::StringValue END_TIME;
    static const Core::StringValue LIMIT;
    static const Core::StringValue ABORT;

    // A field the tuple's definition lacks leaves its text empty or its view null.
    explicit QueryStats(Core::Tuple* tuple);
    ~QueryStats() override;

    // Space name, member name, member id and process id.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    static Core::StringValue getStatusAsString(Status status);
    Core::StringValue getStatusAsString() const;
    // End time (or now while it is 0) minus start time, in seconds.
    int64_t getDuration() const;

    // The views: null when the tuple has no such field. Numbers are stored
    // big-endian; a null view reads as 0 and ignores writes.
    char* getLimitView() const { return m_limit; }
    char* getStatusView() const { return m_status; }
    char* getProcessIdView() const { return m_processId; }
    char* getActualCostView() const { return m_actualCost; }
    char* getEstimatedCostView() const { return m_estimatedCost; }
    char* getStartTimeView() const { return m_startTime; }
    char* getEndTimeView() const { return m_endTime; }
    char* getAbortView() const { return m_abort; }

    int64_t getLimit() const { return read64(m_limit); }
    void setLimit(int64_t v) { write64(m_limit, v); }
    Status getStatus() const;
    void setStatus(Status status);
    int64_t getProcessId() const { return read64(m_processId); }
    int64_t getActualCost() const { return read64(m_actualCost); }
    void setActualCost(int64_t v) { write64(m_actualCost, v); }
    int64_t getEstimatedCost() const { return read64(m_estimatedCost); }
    int64_t getStartTime() const { return read64(m_startTime); }
    void setStartTime(int64_t v) { write64(m_startTime, v); }
    int64_t getEndTime() const { return read64(m_endTime); }
    void setEndTime(int64_t v) { write64(m_endTime, v); }
    // The abort byte is set from an admin thread while the walk polls it:
    // both sides go through atomic byte access.
    bool isAbort() const;
    void setAbort(bool abort);

    Core::Tuple* getTuple() const { return m_tuple.get(); }
    const Core::StringValue& getSpaceName() const { return m_spaceName; }
    const Core::StringValue& getMemberName() const { return m_memberName; }
    const Core::StringValue& getMemberId() const { return m_memberId; }
    const Core::StringValue& getFilter() const { return m_filter; }
    const Core::StringValue& getScanType() const { return m_scanType; }
    const Core::StringValue& getIndexName() const { return m_indexName; }
    const Core::StringValue& getQueryType() const { return m_queryType; }
    Core::ResourceId* getRequestId() const { return m_requestId.get(); }
    Core::ResourceId* getParentRequestId() const { return m_parentRequestId.get(); }

private:
    static int64_t read64(const char* view);
    static void write64(char* view, int64_t v);
    Core::StringValue textOf(const Core::StringValue& field) const;
    char* viewOf(const Core::StringValue& field) const;

    Core::Ref<Core::Tuple> m_tuple;
    Core::StringValue m_spaceName;
    Core::StringValue m_memberName;
    Core::StringValue m_memberId;
    Core::StringValue m_filter;
    Core::StringValue m_scanType;
    Core::StringValue m_indexName;
    Core::Ref<Core::ResourceId> m_parentRequestId;
    Core::Ref<Core::ResourceId> m_requestId;
    Core::StringValue m_queryType;
    char* m_limit;
    char* m_status;
    char* m_processId;
    char* m_actualCost;
    char* m_estimatedCost;
    char* m_startTime;
    char* m_endTime;
    char* m_abort;
};
