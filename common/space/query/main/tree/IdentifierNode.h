#pragma once

#include <iosfwd>

#include "common/space/query/main/tree/QueryNode.h"
#include "core/collection/TupleDef.h"
#include "core/lang/StringValue.h"

// A field reference leaf: the value of one field of the tuple under test, or
// of the pseudo-field "$ttl" (the entry's time-to-live). A NOT pushed onto it
// sets the negated flag: the field must then be boolean, and is inverted.
class IdentifierNode : public QueryNode {
public:
    IdentifierNode();
    IdentifierNode(const Core::StringValue& moduleName, const Core::StringValue& fieldName);
    ~IdentifierNode() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, base block, the field name, the negated flag as a bool, end.
    void serialize(Core::Encoder& encoder) const override;
    // A missing flag (end item) reads as false.
    int32_t deserialize(Core::Decoder& decoder) override;
    // <IdentifierNode Identifier='f' applyNot='true'/> (applyNot only when
    // negated), one line.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // UNKNOWN_FIELD "field name=<f>" when the adapter has no such field (and
    // the name is not "$ttl"); a negated non-bool, non-none value is
    // BAD_OPERAND.
    Core::Ref<Core::Exception> visit(const Core::TupleAdapter& tuple,
                                     Core::Value& result) const override;
    Core::Ref<Core::Exception> reduceNot(Core::Ref<QueryNode>& out) override;
    // Sets the negated flag; never fails (the type is checked when read).
    Core::Ref<Core::Exception> applyNot(Core::Ref<QueryNode>& out) override;
    void reduceAnd(Core::Ref<QueryNodeList>& out) override;
    void reduceOr(Core::Ref<QueryNodeList>& out) override;
    void flatten() override;
    void simplify() override;
    // An IdentifierCost with this node's module name.
    Core::Ref<QueryCost> getCost() const override;

    const Core::StringValue& getFieldName() const { return m_fieldName; }
    bool isNegated() const { return m_negated; }
    void setNegated(bool negated) { m_negated = negated; }
    // The value type of the field in def (FieldDef::getValueType), or
    // TYPE_NONE when def lacks it or has not placed it.
    Core::BasicType getValueType(Core::Ref<Core::TupleDef> def) const;

    // The time-to-live pseudo-field's name.
    static const Core::StringValue TTL_FIELD;

    static const Core::Type TYPE;
    static const Core::TClass<IdentifierNode> CLASS;

private:
    Core::StringValue m_fieldName;
    bool m_negated;
};
