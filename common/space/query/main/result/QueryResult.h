#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

class StoredEntry;

// A plan, ready to run: an iterator over the local stored entries that are
// candidates for one query. It does not evaluate the filter; needs_eval
// tells whether its entries still have to be (the result set evaluates them
// all anyway). Walk it with init once, then next while hasNext.
class QueryResult : public Core::Object {
public:
    QueryResult();
    ~QueryResult() override;

    // (Re)starts the walk.
    virtual void init() = 0;
    // The number of entries the plan will visit (an estimate on tree ranges).
    virtual int64_t getSize() const = 0;
    virtual bool hasNext() = 0;
    // Only while hasNext: the next entry (no reference taken).
    virtual StoredEntry* next() = 0;
    // The scan type and index name of the statistics record and the explain
    // answer.
    virtual void populateStatsInfo(Core::StringValue& scanType, Core::StringValue& indexName) const = 0;

    bool needsEval() const { return m_needsEval; }
    void setNeedsEval(bool needsEval) { m_needsEval = needsEval; }
    const Core::StringValue& getFilter() const { return m_filter; }
    void setFilter(const Core::StringValue& filter) { m_filter = filter; }

    static const Core::Type TYPE;

protected:
    // "KeyIndex" for the key index ("$key"), else the name unchanged.
    static Core::StringValue indexNameOf(const Core::StringValue& name);

    Core::StringValue m_filter;
    bool m_needsEval;
};
