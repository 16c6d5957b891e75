#pragma once

#include <iosfwd>

#include "common/space/query/main/tree/QueryNode.h"
#include "common/space/query/main/tree/QueryNodeList.h"

// A value tested against a list of constants (IN, or NOT IN when negated).
// Unlike a comparison, a none tested value is an answer: it is in no list,
// so IN gives false and NOT IN true.
class InNode : public QueryNode {
public:
    InNode();
    // Takes a reference of its own on tested (non-null) and copies the
    // references of values (each a literal; null gives an empty list). The
    // height is one more than the tested operand's and the values' largest.
    InNode(const Core::StringValue& moduleName, QueryNode* tested, const QueryNodeList* values,
           bool negated = false);
    ~InNode() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, base block, tested, the value list, negated (bool), end.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    // <InNode>, the tested operand in <identifier>, one <literal> line per
    // value, </InNode>; the negated flag is not shown.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // A value list element that is not a literal fails with NULL_OBJECT.
    Core::Ref<Core::Exception> visit(const Core::TupleAdapter& tuple,
                                     Core::Value& result) const override;
    Core::Ref<Core::Exception> reduceNot(Core::Ref<QueryNode>& out) override;
    // Toggles the negated flag; never fails.
    Core::Ref<Core::Exception> applyNot(Core::Ref<QueryNode>& out) override;
    void reduceAnd(Core::Ref<QueryNodeList>& out) override;
    void reduceOr(Core::Ref<QueryNodeList>& out) override;
    void flatten() override;
    void simplify() override;
    // IN: an InCost of the field (empty for another operand) and the set of
    // the values. NOT IN: an InCost that offers no index.
    Core::Ref<QueryCost> getCost() const override;

    QueryNode* getTested() const { return m_tested.get(); }
    const QueryNodeList* getValues() const { return m_values.get(); }
    bool isNegated() const { return m_negated; }

    static const Core::Type TYPE;
    static const Core::TClass<InNode> CLASS;

private:
    Core::Ref<QueryNode> m_tested;
    // Never null.
    Core::Ref<QueryNodeList> m_values;
    bool m_negated;
};
