#include "common/space/query/filter/QueryStmt.h"

#include <ostream>

#include "common/space/query/filter/CompiledFilter.h"
#include "common/space/query/filter/ProbeTuple.h"
#include "common/space/main/EntryManager.h"
#include "common/space/main/index/IndexList.h"
#include "common/space/query/main/cost/QueryCost.h"
#include "common/space/query/main/result/QueryResult.h"
#include "common/space/query/main/result/QueryStats.h"
#include "common/space/query/main/result/ResultSet.h"
#include "common/space/query/main/result/TableScanResult.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "common/space/system/QueryStatsSpace.h"
#include "core/system/Log.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type QueryStmt::TYPE("QueryStmt");
const Core::TClass<QueryStmt> QueryStmt::CLASS(QueryStmt::TYPE);

namespace {

bool isField(const Core::TupleDef* def, const Core::StringValue& name) {
    const uint32_t pos = def->getFieldPos(name);
    return pos != Core::Tuple::NO_POS && def->getFieldDef(pos) != nullptr;
}

// One item that is either an object or none; the object when it is a T.
template <class T>
int32_t readOptional(Core::Decoder& decoder, Core::Ref<T>& out) {
    Core::Value value;
    if (value.deserialize(decoder, true) != 0) return -1;
    out = Core::Ref<T>::share(dynamic_cast<T*>(value.getObject()));
    return 0;
}

}  // namespace

QueryStmt::QueryStmt() = default;

QueryStmt::QueryStmt(const Core::StringValue& moduleName, const Core::StringValue& text)
    : m_moduleName(moduleName), m_queryText(text) {}

QueryStmt::~QueryStmt() = default;

void QueryStmt::setWhereNode(QueryNode* node) {
    m_whereNode = Core::Ref<QueryNode>::share(node);
    m_compiled.reset();
}

void QueryStmt::setCompiled(CompiledFilter* compiled) {
    m_compiled = Core::Ref<CompiledFilter>::share(compiled);
}

void QueryStmt::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    if (m_selectList) {
        m_selectList->serialize(encoder);
    } else {
        encoder.writeNone();
    }
    QueryNode::writeChild(encoder, m_whereNode.get());
    if (m_orderBy) {
        m_orderBy->serialize(encoder);
    } else {
        encoder.writeNone();
    }
    encoder.writeEnd();
}

int32_t QueryStmt::deserialize(Core::Decoder& decoder) {
    if (QueryNode::readHeader(TYPE, decoder) != 0) return -1;
    Core::Ref<Core::StringList> selectList;
    Core::Ref<QueryNode> whereNode;
    Core::Ref<OrderByNode> orderBy;
    if (readOptional(decoder, selectList) != 0) return -1;
    if (readOptional(decoder, whereNode) != 0) return -1;
    if (readOptional(decoder, orderBy) != 0) return -1;
    if (decoder.decodeSequenceEnd() != 0) return -1;
    if (!whereNode) return -1;
    m_selectList = selectList;
    m_whereNode = whereNode;
    m_compiled.reset();
    m_orderBy = orderBy;
    return 0;
}

void QueryStmt::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<QueryStmt>\n";
    if (m_selectList) {
        m_selectList->streamOut(out, format, indent + 1);
        out << '\n';
    }
    if (m_whereNode) {
        m_whereNode->streamOut(out, format, indent + 1);
        out << '\n';
    }
    if (m_orderBy) {
        m_orderBy->streamOut(out, format, indent + 1);
        out << '\n';
    }
    Core::writeIndent(out, indent);
    out << "</QueryStmt>";
}

Core::Ref<Core::Exception> QueryStmt::initialize() {
    if (!m_whereNode) {
        return nullptr;
    }
    Core::Ref<QueryNode> root = m_whereNode;
    XQ_RETURN_IF_ERROR(root->reduceNode(root));
    m_whereNode = root;
    m_compiled.reset();
    return nullptr;
}

Core::Ref<Core::Exception> QueryStmt::verifyCondition(const QueryNode* condition,
                                                      Core::TupleDef* def,
                                                      const Core::StringValue& text) {
    Core::Ref<Core::Tuple> probe(new ProbeTuple(def));
    const Core::TupleAdapter adapter(probe.get(), nullptr, false, 0);
    Core::Value value;
    XQ_RETURN_IF_ERROR(condition->visit(adapter, value));
    if (value.getType() == Core::TYPE_BOOL) {
        return nullptr;
    }
    if (value.isNone()) {
        return XQ_ERROR(QueryErrors::BAD_OPERAND, Core::StringValue("invalid query=") + text);
    }
    return XQ_ERROR(QueryErrors::BAD_OPERAND,
                    Core::StringValue("root node does not evaluate to boolean type, value=") +
                        value.getTypeAsString());
}

Core::Ref<Core::Exception> QueryStmt::verify(Core::TupleDef* def, Core::IndexDef* keyDef) {
    if (m_selectList) {
        for (const Core::StringValue& name : *m_selectList) {
            if (!isField(def, name)) {
                return XQ_ERROR(QueryErrors::BAD_OPERAND,
                                Core::StringValue("unknown field in select clause, name=") + name);
            }
        }
        if (keyDef) {
            m_selectList->merge(*keyDef->getFieldNames());
        }
    }
    if (m_whereNode) {
        XQ_RETURN_IF_ERROR(verifyCondition(m_whereNode.get(), def, m_queryText));
        const bool prepared = m_compiled && m_compiled->getTupleDef() == def &&
                              m_compiled->getCondition() == m_whereNode.get();
        if (!prepared) m_compiled = CompiledFilter::compile(m_whereNode.get(), def);
    }
    if (m_orderBy) {
        for (const Core::StringValue& name : *m_orderBy->getOrderFields()) {
            if (!isField(def, name)) {
                return XQ_ERROR(QueryErrors::BAD_OPERAND,
                                Core::StringValue("unknown field in order by, name=") + name);
            }
        }
    }
    return nullptr;
}

Core::Ref<Core::Exception> QueryStmt::eval(Core::Value& result,
                                           const Core::TupleAdapter& tuple) const {
    if (!m_whereNode) {
        return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "query statement has no condition");
    }
    XQ_RETURN_IF_ERROR(m_compiled ? m_compiled->eval(tuple, result)
                                  : m_whereNode->visit(tuple, result));
    return nullptr;
}

bool QueryStmt::isAscending() const { return m_orderBy ? m_orderBy->isAscending() : true; }

Core::StringList* QueryStmt::getOrderFields() const {
    return m_orderBy ? m_orderBy->getOrderFields() : nullptr;
}

namespace {

Core::Ref<QueryStats> recordOf(QueryStatsSpace* statsSpace, QueryResult* result, MemberDescriptor* member,
                               const Core::StringValue& text, const Core::StringValue& space,
                               const Core::StringValue& queryType, Core::ResourceId* requestId,
                               Core::ResourceId* parentRequestId) {
    Core::StringValue scanType, indexName;
    result->populateStatsInfo(scanType, indexName);
    // Without the metaspace's statistics space the record is still made: the
    // walk polls its abort flag. The shared one only builds records.
    static QueryStatsSpace* const fallback = new QueryStatsSpace();
    QueryStatsSpace* target = statsSpace ? statsSpace : fallback;
    Core::Ref<QueryStats> stats;
    // An error making the record is not passed on; the caller checks for none.
    target->createQueryStats(stats, member, text, space, Core::StringValue(), Core::StringValue(), indexName,
                             scanType, queryType, static_cast<long>(result->getSize()), requestId, parentRequestId);
    return stats;
}

}  // namespace

Core::Ref<Core::Exception> QueryStmt::getQueryResult(Core::Ref<QueryResult>& result, Core::Ref<QueryStats>& stats,
                                                     const EntryManager* entries, MemberDescriptor* member,
                                                     QueryStatsSpace* statsSpace, const Core::StringValue& space,
                                                     const Core::StringValue& queryType,
                                                     Core::ResourceId* requestId,
                                                     Core::ResourceId* parentRequestId) {
    Core::Ref<IndexList> indexes(new IndexList());
    Index* scanIndex = nullptr;
    Index* keyIndex = entries->getPrimaryIndex();
    Core::StringList* orderFields = getOrderFields();
    if (!orderFields) {
        indexes->append(keyIndex);
        scanIndex = keyIndex;
    } else if (keyIndex && keyIndex->getIndexDef()->getIndexType() == Core::IndexDef::TREE_INDEX &&
               keyIndex->getIndexDef()->getFieldNames()->startsWith(orderFields)) {
        indexes->append(keyIndex);
        scanIndex = keyIndex;
        XQ_LOG(m_moduleName, Core::LogDefs::FINER, "can use key index for order by");
    } else {
        XQ_LOG(m_moduleName, Core::LogDefs::FINER, "cannot use key index for order by");
    }
    const EntryManager::IndexMap& secondaries = entries->getIndexMap();
    for (auto it = secondaries.begin(); it != secondaries.end(); ++it) {
        Index* index = it.value().get();
        const Core::StringValue& name = it.key();
        if (!index->isBuilt()) {
            XQ_LOG(m_moduleName, Core::LogDefs::FINER, "not using index " << name << ", it is not initialized yet");
            continue;
        }
        if (!orderFields) {
            indexes->append(index);
        } else if (index->getIndexDef()->getIndexType() == Core::IndexDef::TREE_INDEX &&
                   index->getIndexDef()->getFieldNames()->startsWith(orderFields)) {
            indexes->append(index);
            scanIndex = index;
            XQ_LOG(m_moduleName, Core::LogDefs::FINER, "can use index " << name << " for order by");
        } else {
            XQ_LOG(m_moduleName, Core::LogDefs::FINER, "cannot use index " << name << " for order by");
        }
    }
    if (scanIndex) {
        XQ_LOG(m_moduleName, Core::LogDefs::FINE, "using index " << scanIndex->getIndexDef()->getName());
    } else if (orderFields) {
        return XQ_ERROR(QueryErrors::BAD_QUERY, "no sort index is available");
    } else {
        XQ_LOG(m_moduleName, Core::LogDefs::FINE, "no default found, using key index");
        scanIndex = keyIndex;
    }
    if (!m_whereNode) return XQ_ERROR(QueryErrors::BAD_QUERY, Core::StringValue("invalid query=") + m_queryText);
    Core::Ref<QueryCost> cost = m_whereNode->getCost();
    XQ_RETURN_IF_ERROR(cost->getResult(result, scanIndex, indexes.get(), entries->getTupleDef()));
    result->setFilter(m_queryText);
    stats = recordOf(statsSpace, result.get(), member, m_queryText, space, queryType, requestId, parentRequestId);
    XQ_RETURN_IF_ERROR(statsSpace ? statsSpace->putQueryStats(stats.get()) : Core::Ref<Core::Exception>());
    return nullptr;
}

Core::Ref<Core::Exception> QueryStmt::planForRun(Core::Ref<QueryResult>& result, Core::Ref<QueryStats>& stats,
                                                 EntryManager* entries, MemberDescriptor* member,
                                                 QueryStatsSpace* statsSpace, const Core::StringValue& space,
                                                 const char* queryType, Core::ResourceId* requestId,
                                                 Core::ResourceId* parentRequestId) {
    Core::Ref<IndexList> indexes(new IndexList());
    Index* keyIndex = entries->getPrimaryIndex();
    indexes->append(keyIndex);
    const EntryManager::IndexMap& secondaries = entries->getIndexMap();
    for (auto it = secondaries.begin(); it != secondaries.end(); ++it) {
        if (!it.value()->isBuilt()) {
            XQ_LOG(m_moduleName, Core::LogDefs::FINER, "not using index " << it.key() << " due to not built");
            continue;
        }
        indexes->append(it.value().get());
    }
    if (!m_whereNode) return XQ_ERROR(QueryErrors::BAD_QUERY, Core::StringValue("invalid query=") + m_queryText);
    Core::Ref<QueryCost> cost = m_whereNode->getCost();
    XQ_RETURN_IF_ERROR(cost->getResult(result, keyIndex, indexes.get(), entries->getTupleDef()));
    result->setFilter(m_queryText);
    if (!dynamic_cast<TableScanResult*>(result.get()) && result->getSize() > static_cast<int64_t>(keyIndex->size())) {
        QueryCost::fullScan(result, keyIndex);
        result->setFilter(m_queryText);
    }
    stats = recordOf(statsSpace, result.get(), member, m_queryText, space, queryType, requestId, parentRequestId);
    if (!stats) {
        XQ_LOG_CODE(m_moduleName, Core::LogDefs::ERROR, Core::CoreErrors::ASSERTION_FAILURE,
                    "failed _cond=queryStats != NULL");
        return XQ_ERROR(Core::CoreErrors::ASSERTION_FAILURE, "failed _cond=queryStats != NULL");
    }
    return nullptr;
}

Core::Ref<Core::Exception> QueryStmt::getResultSet(Core::Ref<ResultSet>& resultSet, Core::Ref<QueryStats>& stats,
                                                   EntryManager* entries, MemberDescriptor* member,
                                                   QueryStatsSpace* statsSpace, const Core::StringValue& space,
                                                   Core::ResourceId* requestId, Core::ResourceId* parentRequestId,
                                                   Core::ResourceId* transactionId, long fullRowLimit, long rowLimit,
                                                   unsigned scope, bool scopeFlag, EntryStoreStats* spaceStats) {
    Core::Ref<QueryResult> result;
    XQ_RETURN_IF_ERROR(
        planForRun(result, stats, entries, member, statsSpace, space, "Query", requestId, parentRequestId));
    stats->setLimit(rowLimit);
    XQ_RETURN_IF_ERROR(statsSpace ? statsSpace->putQueryStats(stats.get()) : Core::Ref<Core::Exception>());
    Core::Ref<ResultSet> rows(new ResultSet(m_whereNode.get(), result.get()));
    rows->setStatement(this);
    rows->init(stats.get(), entries, false, transactionId, fullRowLimit, rowLimit, scope, scopeFlag, spaceStats,
               m_selectList.get());
    resultSet = rows;
    return nullptr;
}

Core::Ref<Core::Exception> QueryStmt::getResultSetSize(long& count, EntryManager* entries, MemberDescriptor* member,
                                                       QueryStatsSpace* statsSpace, const Core::StringValue& space,
                                                       Core::ResourceId* requestId,
                                                       Core::ResourceId* parentRequestId,
                                                       Core::ResourceId* transactionId, unsigned scope,
                                                       bool scopeFlag) {
    count = 0;
    Core::Ref<QueryResult> result;
    Core::Ref<QueryStats> stats;
    XQ_RETURN_IF_ERROR(
        planForRun(result, stats, entries, member, statsSpace, space, "Size", requestId, parentRequestId));
    Core::Ref<ResultSet> rows(new ResultSet(m_whereNode.get(), result.get()));
    rows->setStatement(this);
    XQ_RETURN_IF_ERROR(statsSpace ? statsSpace->putQueryStats(stats.get()) : Core::Ref<Core::Exception>());
    rows->init(stats.get(), entries, true, transactionId, 0, -1, scope, scopeFlag, nullptr, nullptr);
    if (statsSpace) statsSpace->takeQueryStats(stats.get(), QueryStats::COMPLETED);
    count = rows->getSize();
    return nullptr;
}
