#include "common/space/query/main/result/ResultSet.h"

#include <iostream>
#include <ostream>
#include <unordered_set>

#include "common/space/main/Entry.h"
#include "common/space/main/EntryManager.h"
#include "common/space/main/EntryStoreStats.h"
#include "common/space/main/StoredEntry.h"
#include "common/space/query/filter/QueryStmt.h"
#include "common/space/query/main/result/QueryResultList.h"
#include "common/space/query/main/result/QueryStats.h"
#include "common/space/query/main/tree/RangeNode.h"
#include "core/collection/TupleAdapter.h"
#include "core/system/Log.h"

namespace {

bool isLocked(const StoredEntry* entry) {
    return entry->getLockState() == Entry::LOCKED || entry->getLockState() == Entry::UNLOCKING;
}

}  // namespace

ResultSet::ResultSet()
    : m_tuples(new UniqueTupleList()), m_position(0), m_isPartial(false), m_size(0), m_actualCost(0) {}

ResultSet::ResultSet(QueryNode* whereNode, QueryResult* result)
    : m_whereNode(Core::Ref<QueryNode>::share(whereNode)),
      m_result(Core::Ref<QueryResult>::share(result)),
      m_tuples(new UniqueTupleList()),
      m_position(0),
      m_isPartial(false),
      m_moduleName(whereNode ? whereNode->getModuleName() : Core::StringValue()),
      m_size(0),
      m_actualCost(0) {}

ResultSet::~ResultSet() = default;

void ResultSet::setStatement(QueryStmt* stmt) { m_stmt = Core::Ref<QueryStmt>::share(stmt); }

void ResultSet::init(QueryStats* stats, EntryManager* store, bool countOnly, Core::ResourceId* transactionId,
                     long prefetch, long queryLimit, uint32_t copyNumber, bool addressed,
                     EntryStoreStats* spaceStats, Core::StringList* selectList) {
    if (!m_result || !store) return;
    m_result->init();
    // Only a list of results can deliver an entry twice (overlapping ranges
    // of an OR); the others need no memory of what was seen.
    const bool mayRepeat = dynamic_cast<QueryResultList*>(m_result.get()) != nullptr;
    std::unordered_set<const StoredEntry*> seen;
    const bool lockTest = m_whereNode && m_whereNode->checkLock();
    const bool wantLocked =
        lockTest && static_cast<const RangeNode*>(m_whereNode.get())->getValue().getBool();
    const bool wholeTuple = !selectList || selectList->size() == 0;

    while (m_result->hasNext() && (queryLimit == -1 || m_size < queryLimit)) {
        StoredEntry* entry = m_result->next();
        if (!entry) continue;
        if (copyNumber != ALL_INSTANCES && entry->getInstanceNum() != copyNumber && !(addressed && copyNumber == 0)) {
            if (copyNumber != 0 || !store->isOwnedReplica(entry)) continue;
        }
        if (mayRepeat && !seen.insert(entry).second) continue;

        Core::Tuple* tuple = entry->getValueTuple();
        bool fromRollback = false;
        if (store->isHiddenFrom(entry, transactionId)) {
            Entry* committed = store->getRollbackEntry(tuple);
            if (!committed || committed->isNull()) continue;
            tuple = committed->getValueTuple();
            fromRollback = true;
        }

        Core::Value answer(false);
        if (lockTest) {
            answer = Core::Value(isLocked(entry) == wantLocked);
        } else {
            if (!fromRollback && entry->isNull()) continue;
            const Core::TupleAdapter adapter(tuple, nullptr, false, entry->getTtl());
            Core::Ref<Core::Exception> error =
                m_stmt ? m_stmt->eval(answer, adapter)
                       : (m_whereNode ? m_whereNode->visit(adapter, answer) : Core::Ref<Core::Exception>());
            if (!m_stmt && !m_whereNode) answer = Core::Value(true);
            if (error) {
                if (Core::Log::isEnabled(m_moduleName, Core::LogDefs::FINEST))
                    XQ_LOG(m_moduleName, Core::LogDefs::FINEST, error->toString());
                else if (!Core::Log::m_logger.load())
                    std::cerr << "init " << error->toString() << std::endl;
                continue;
            }
        }

        ++m_actualCost;
        if (m_actualCost % ABORT_POLL_INTERVAL == 0 && stats && stats->isAbort()) break;
        if (stats) stats->setActualCost(m_actualCost);
        if (answer.getType() != Core::TYPE_BOOL || !answer.getBool()) continue;
        ++m_size;
        if (countOnly) continue;

        Core::Ref<Core::Tuple> rowTuple;
        bool keyOnly = false;
        if (m_tuples->size() < static_cast<unsigned long>(prefetch) && !entry->isEvicted()) {
            rowTuple = wholeTuple ? Core::Ref<Core::Tuple>::share(tuple) : tuple->toSubTuple(selectList);
            if (spaceStats) ++spaceStats->getCount;
        }
        if (!rowTuple) {
            rowTuple = tuple->toKeyTuple();
            keyOnly = true;
        }
        Core::Ref<UniqueTuple> row(
            new UniqueTuple(rowTuple.get(), entry->getEntryId(), entry->getTtl(), keyOnly, entry->getInstanceNum()));
        m_tuples->add(row.get());
    }
    m_position = 0;
    m_isPartial = m_result->hasNext();
    if (m_isPartial) {
        if (Core::Log::m_logger.load())
            XQ_LOG(m_moduleName, Core::LogDefs::FINE,
                   "Returning partial result, number of rows:" << m_size << " limit " << queryLimit);
        else
            std::cerr << "init Returning partial result, number of rows:" << m_size << " limit " << queryLimit
                      << std::endl;
    }
}

void ResultSet::streamOut(std::ostream& out, Core::Format format, int indent) const {
    const std::string pad(static_cast<size_t>(indent < 0 ? 0 : indent), '\t');
    out << pad << "<ResultSet>\n";
    if (m_result) m_result->streamOut(out, format, indent + 1);
    out << "\n"
        << pad << "\t<actual_cost>" << m_actualCost << "</actual_cost>\n"
        << "\t<size>" << m_size << "</size>\n"
        << "\t<is_partial>" << (m_isPartial ? 1 : 0) << "</is_partial>\n"
        << "</ResultSet>";
}
