#pragma once

#include <iosfwd>

#include "common/space/query/main/tree/QueryNode.h"
#include "core/collection/TVector.h"
#include "core/lang/Object.h"

// An ordered list of counted references to query nodes (the operands of AND
// and OR, the values of IN, the arguments of a function). It never holds a
// null reference: append refuses one. The vector operations (size,
// operator[], push_back, erase, clear, iteration) come from TVector;
// destroying the list releases every node.
class QueryNodeList : public Core::Object, public Core::TVector<Core::Ref<QueryNode>> {
public:
    QueryNodeList();
    ~QueryNodeList() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header "QueryNodeList", each node as a complete object, end.
    void serialize(Core::Encoder& encoder) const override;
    // Appends the nodes read up to the end item; an element that is null or
    // not a query node fails the read (-1).
    int32_t deserialize(Core::Decoder& decoder) override;
    // "<QueryNodeList>", each node at indent + 1 on its own line(s),
    // "</QueryNodeList>" (no newline after it).
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Takes a reference of its own; a null node is not appended (false).
    bool append(QueryNode* node);

    // A new list of each node's reduceNot or applyNot result, the node
    // itself where that gives none (the operands of AND and OR).
    Core::Ref<Core::Exception> reduceNotEach(Core::Ref<QueryNodeList>& out) const;
    Core::Ref<Core::Exception> applyNotEach(Core::Ref<QueryNodeList>& out) const;
    // The nodes at indent + 1, one per line: the body of an AND or OR dump.
    void streamOutEach(std::ostream& out, Core::Format format, int indent) const;

    // The helpers AND and OR share over their operand lists.
    //
    // One more than the largest node height of list, 1 for none or null.
    static int32_t heightOf(const QueryNodeList* list);
    // A new list of the same nodes (empty for null).
    static Core::Ref<QueryNodeList> copyOf(const QueryNodeList* list);
    // Absorption by a node of the kind that reduce names (reduceAnd for an
    // AND): a new list where each node that hands back a list of its own is
    // replaced by that list's nodes (none for an empty one).
    using Reduce = void (QueryNode::*)(Core::Ref<QueryNodeList>&);
    Core::Ref<QueryNodeList> absorbEach(Reduce reduce) const;
    // Passes reduce down to each node with a fresh list, dropping what comes
    // back (absorption of the other kind).
    void passEach(Reduce reduce) const;
    // True as soon as one node allows null.
    bool anyAllowsNull() const;

    static const Core::Type TYPE;
    static const Core::TClass<QueryNodeList> CLASS;
};
