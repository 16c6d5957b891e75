#pragma once

#include <iosfwd>

#include "common/space/query/main/tree/OrderByNode.h"
#include "common/space/query/main/tree/QueryNode.h"
#include "core/collection/IndexDef.h"
#include "core/collection/StringList.h"
#include "core/collection/TupleAdapter.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/lang/Value.h"
#include "core/services/basic/ResourceId.h"

// The compiled form of a filter or query text: the select list, the condition
// (where-tree) and the ORDER BY, with the text it came from and the log module
// of its owner.
//
// Built by the translation (the condition is at least the constant true) or
// decoded inside the filter that carries it. Its owner runs initialize (the
// condition's normalisation), then verify against the space's definition,
// then eval per tuple; from then on the statement is only read and may be
// evaluated by several threads.
//
// Only the select list, the condition and the ORDER BY travel: a decoded
// statement has an empty module name and text until its carrier puts the
// text back.
class CompiledFilter;
class EntryManager;
class MemberDescriptor;
class QueryResult;
class QueryStats;
class QueryStatsSpace;
class ResultSet;
struct EntryStoreStats;

class QueryStmt : public Core::Object {
public:
    // The registry's instance: no select list, condition or ORDER BY.
    QueryStmt();
    QueryStmt(const Core::StringValue& moduleName, const Core::StringValue& text);
    ~QueryStmt() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, the select list (a StringList object or none), the condition
    // (its node's object or none), the ORDER BY (an OrderByNode or none), end.
    void serialize(Core::Encoder& encoder) const override;
    // 0, or -1 when the header does not name QueryStmt, an item does not
    // decode, or the object ends before the third item. A select list or
    // ORDER BY of another class reads as none. The condition must be a query
    // node: a statement without one could never be evaluated.
    int32_t deserialize(Core::Decoder& decoder) override;
    // <QueryStmt>, each present part at indent + 1 followed by a newline,
    // </QueryStmt> (no newline after it).
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Replaces the condition by its normalised form; on failure the condition
    // stays (its nodes may have been changed in place).
    Core::Ref<Core::Exception> initialize();
    // Checks the statement against the space's definition, in this order:
    // every select-list name is a field (else BAD_OPERAND "unknown field in
    // select clause, name=" name), then the key fields the list lacks are
    // appended; the condition evaluates to a bool on a probe tuple of def
    // (its own errors, or BAD_OPERAND "invalid query=" text for none, "root
    // node does not evaluate to boolean type, value=" type for another kind);
    // every ORDER BY field is a field (else BAD_OPERAND "unknown field in
    // order by, name=" name). A condition that passes is prepared for def
    // (CompiledFilter), unless the one already set is for def and it.
    Core::Ref<Core::Exception> verify(Core::TupleDef* def, Core::IndexDef* keyDef);
    // The condition's value for one tuple; Value::getBool of it is the
    // answer (none does not match). After verify, tuples of the verified
    // definition are read through the condition prepared for it.
    Core::Ref<Core::Exception> eval(Core::Value& result, const Core::TupleAdapter& tuple) const;
    // The condition prepared by the latest verify (null before, or after the
    // condition was replaced); setCompiled hands verify one made before for
    // the same text and definition.
    CompiledFilter* getCompiled() const { return m_compiled.get(); }
    void setCompiled(CompiledFilter* compiled);
    // The ORDER BY's direction; true without one.
    bool isAscending() const;

    // The check verify makes of a condition, shared with update statements:
    // evaluated once against a probe tuple of def, its value must be a bool.
    static Core::Ref<Core::Exception> verifyCondition(const QueryNode* condition,
                                                      Core::TupleDef* def,
                                                      const Core::StringValue& text);

    // Running the statement on one member's entry store (its actor thread).
    // Each plans over the key index and the built secondary indexes, then
    // records one statistics record (statsSpace may be null: the record is
    // still made). The view questions of the copy selection go to the
    // store's host.
    //
    // The plan only, with the statistics of queryType. With an ORDER BY only
    // indexes that deliver the order are planned, the last one in name order
    // walking ("bad_query" "no sort index is available" when none does).
    Core::Ref<Core::Exception> getQueryResult(Core::Ref<QueryResult>& result, Core::Ref<QueryStats>& stats,
                                              const EntryManager* entries, MemberDescriptor* member,
                                              QueryStatsSpace* statsSpace, const Core::StringValue& space,
                                              const Core::StringValue& queryType, Core::ResourceId* requestId,
                                              Core::ResourceId* parentRequestId);
    // Planned (a plan estimated above the key index's size becomes a full
    // scan) and run into a result set (statistics "Query", its limit
    // rowLimit); the other arguments go to ResultSet::init.
    Core::Ref<Core::Exception> getResultSet(Core::Ref<ResultSet>& resultSet, Core::Ref<QueryStats>& stats,
                                            EntryManager* entries, MemberDescriptor* member,
                                            QueryStatsSpace* statsSpace, const Core::StringValue& space,
                                            Core::ResourceId* requestId, Core::ResourceId* parentRequestId,
                                            Core::ResourceId* transactionId, long fullRowLimit, long rowLimit,
                                            unsigned scope, bool scopeFlag, EntryStoreStats* spaceStats);
    // The same plan, only counted (statistics "Size", taken as completed).
    Core::Ref<Core::Exception> getResultSetSize(long& count, EntryManager* entries, MemberDescriptor* member,
                                                QueryStatsSpace* statsSpace, const Core::StringValue& space,
                                                Core::ResourceId* requestId, Core::ResourceId* parentRequestId,
                                                Core::ResourceId* transactionId, unsigned scope, bool scopeFlag);

    Core::StringList* getSelectList() const { return m_selectList.get(); }
    void setSelectList(Core::StringList* list) { m_selectList = Core::Ref<Core::StringList>::share(list); }
    QueryNode* getWhereNode() const { return m_whereNode.get(); }
    void setWhereNode(QueryNode* node);
    OrderByNode* getOrderBy() const { return m_orderBy.get(); }
    void setOrderBy(OrderByNode* orderBy) { m_orderBy = Core::Ref<OrderByNode>::share(orderBy); }
    // Null without an ORDER BY.
    Core::StringList* getOrderFields() const;

    const Core::StringValue& getModuleName() const { return m_moduleName; }
    const Core::StringValue& getQueryText() const { return m_queryText; }
    void setQueryText(const Core::StringValue& text) { m_queryText = text; }

    static const Core::Type TYPE;
    static const Core::TClass<QueryStmt> CLASS;

private:
    // The plan of getResultSet and getResultSetSize, and its statistics record.
    Core::Ref<Core::Exception> planForRun(Core::Ref<QueryResult>& result, Core::Ref<QueryStats>& stats,
                                          EntryManager* entries, MemberDescriptor* member,
                                          QueryStatsSpace* statsSpace, const Core::StringValue& space,
                                          const char* queryType, Core::ResourceId* requestId,
                                          Core::ResourceId* parentRequestId);

    Core::Ref<Core::StringList> m_selectList;
    Core::Ref<QueryNode> m_whereNode;
    Core::Ref<OrderByNode> m_orderBy;
    Core::Ref<CompiledFilter> m_compiled;
    Core::StringValue m_moduleName;
    Core::StringValue m_queryText;
};
