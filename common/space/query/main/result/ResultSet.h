#pragma once

#include <cstdint>
#include <iosfwd>

#include "common/space/main/operation/UniqueTuple.h"
#include "common/space/main/operation/UniqueTupleList.h"
#include "common/space/query/main/result/QueryResult.h"
#include "common/space/query/main/tree/QueryNode.h"
#include "core/collection/StringList.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/ResourceId.h"

class EntryManager;
class QueryStats;
class QueryStmt;
struct EntryStoreStats;

// One member's answer to a query: init walks a plan over the entry store,
// keeps to the copies and the transaction view the reader may see, evaluates
// the condition on each entry and keeps the matches as rows (full tuples up
// to the prefetch count, key tuples after it). Readers then take the rows
// from a position they advance. Partial when the walk stopped while the plan
// still had entries. Made, filled and read on the space's actor thread.
class ResultSet : public Core::Object {
public:
    // Every copy held here answers.
    static constexpr uint32_t ALL_INSTANCES = 0xFFFFFFFFu;
    // The abort flag is polled every this many examined entries.
    static constexpr int64_t ABORT_POLL_INTERVAL = 1000;

    // No plan: rows are added by the caller.
    ResultSet();
    // The statement's condition and the plan to walk; the log module is the
    // condition's.
    ResultSet(QueryNode* whereNode, QueryResult* result);
    ~ResultSet() override;

    // "<ResultSet>", the plan's dump, the actual cost, the size and the
    // partial flag.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Evaluates through the statement's prepared condition (same answers as
    // the where-tree, faster on many entries); optional.
    void setStatement(QueryStmt* stmt);

    // Walks the plan once. stats is required. countOnly keeps no rows;
    // prefetch (-1 all) rows carry their tuple cut to selectList, the rest key
    // tuples; queryLimit (-1 none) bounds the matches; copyNumber picks the
    // copies (ALL_INSTANCES or one number; 0 also takes in an addressed
    // space every entry, and after a seeder drop the replicas this member now
    // owns). spaceStats, when given, counts the full rows as gets. An entry
    // that the plan yields twice is examined and counted once.
    void init(QueryStats* stats, EntryManager* store, bool countOnly, Core::ResourceId* transactionId,
              long prefetch, long queryLimit, uint32_t copyNumber, bool addressed, EntryStoreStats* spaceStats,
              Core::StringList* selectList);

    void add(UniqueTuple* tuple) { m_tuples->add(tuple); }
    // The number of rows held.
    uint64_t size() const { return m_tuples->size(); }
    bool isAtEnd() const { return m_position >= m_tuples->size(); }
    // The row at the position; null at the end.
    UniqueTuple* current() const { return isAtEnd() ? nullptr : m_tuples->get(m_position); }
    void advance() {
        if (!isAtEnd()) ++m_position;
    }
    uint64_t getPosition() const { return m_position; }
    bool isPartial() const { return m_isPartial; }
    void setPartial(bool v) { m_isPartial = v; }
    // The matches counted by init (rows are kept once per entry).
    int64_t getSize() const { return m_size; }
    // The entries examined (evaluated) by init.
    int64_t getActualCost() const { return m_actualCost; }
    UniqueTupleList* getRows() const { return m_tuples.get(); }
    QueryResult* getResult() const { return m_result.get(); }
    const Core::StringValue& getModuleName() const { return m_moduleName; }

private:
    Core::Ref<QueryNode> m_whereNode;
    Core::Ref<QueryResult> m_result;
    Core::Ref<QueryStmt> m_stmt;
    Core::Ref<UniqueTupleList> m_tuples;
    uint64_t m_position;
    bool m_isPartial;
    Core::StringValue m_moduleName;
    int64_t m_size;
    int64_t m_actualCost;
};
