#pragma once

#include <iosfwd>

#include "core/collection/IndexDef.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/lang/Value.h"

class Index;
class IndexList;
class QueryResult;

// The base of every cost object that a normalised query tree hands the
// planner (QueryNode::getCost): the planner's view of one node. The root
// cost's getResult chooses the indexes and builds the plan, comparing the
// alternatives only by the number of entries each would visit. A cost tree
// is planned once; costs are not serialisable.
class QueryCost : public Core::Object {
public:
    QueryCost();
    ~QueryCost() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Indentation, "<" + the class name + ">\n", indentation, the closing
    // tag; the leaf costs keep this dump.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Builds the plan into result (replacing what it held): walks sortIndex
    // for a full scan, uses only the listed indexes, converts literals to
    // the declared types of tupleDef (which may be null). Null on success.
    virtual Core::Ref<Core::Exception> getResult(Core::Ref<QueryResult>& result, Index* sortIndex,
                                                 IndexList* indexes, Core::TupleDef* tupleDef) = 0;
    // Whether the cost can be answered from an index at all; false here.
    virtual bool isIndexable() const;
    // Whether it can be answered from an index of that kind; false here.
    virtual bool canUseIndex(Core::IndexDef::IndexType type) const;
    // The field the cost constrains; the empty string here.
    virtual const Core::StringValue& getIndexFieldName() const;
    // Whether a composite-index group has taken the cost; false here.
    virtual bool isGrouped() const;

    const Core::StringValue& getModuleName() const { return m_moduleName; }
    void setModuleName(const Core::StringValue& moduleName) { m_moduleName = moduleName; }
    void setIndexable(bool indexable) { m_indexable = indexable; }
    void setGrouped(bool grouped) { m_grouped = grouped; }

    // The full scan: a TableScanResult over sortIndex that needs evaluation.
    static void fullScan(Core::Ref<QueryResult>& result, Index* sortIndex);
    // A copy of value converted to the declared type of field in def (none
    // when def lacks it). A failed conversion is logged at FINEST under
    // module, from function, and the copy is kept as it was; so is a number
    // the type cannot hold exactly. castWord is the word after
    // "value=<v>. " in that line.
    static Core::Value convert(const Core::Value& value, const Core::StringValue& field,
                               Core::TupleDef* def, const Core::StringValue& module,
                               const char* function, const char* castWord);
    // The first field name of index's definition (empty when it has none).
    static const Core::StringValue& firstFieldOf(const Index* index);

    static const Core::Type TYPE;

protected:
    // The opening and closing tags of a cost without content.
    void streamOutEmpty(std::ostream& out, int indent, const char* tag) const;

    // Empty (the shared empty string) until the node that made the cost sets
    // its own.
    Core::StringValue m_moduleName;
    bool m_indexable;
    bool m_grouped;
};
