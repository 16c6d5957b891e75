#pragma once

#include <iosfwd>

#include "common/space/query/main/tree/QueryNode.h"
#include "core/collection/Map.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleAdapter.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

// One assignment of an update: the field to set (or "$ttl", the entry's
// time-to-live) and the expression whose value it receives. Not a query
// node: no module name, no height, no normalisation.
class FieldValueNode : public Core::Object {
public:
    // The reader's instance: empty name, no expression.
    FieldValueNode();
    // Takes a reference of its own to value.
    FieldValueNode(const Core::StringValue& name, QueryNode* value);
    ~FieldValueNode() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, the name as a string item, the expression as a complete
    // object, end.
    void serialize(Core::Encoder& encoder) const override;
    // The name must be a string item and the expression a query node.
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Checks the assignment where the update is issued: "$ttl" only when
    // not in place (its expression must evaluate), else a field of def that
    // is not a key field, an expression value (evaluated against tuple,
    // normally the definition's probe tuple) castable to the field's type,
    // and in place only a fixed-size field stored in the clear.
    Core::Ref<Core::Exception> validate(const Core::TupleAdapter& tuple, Core::TupleDef* def,
                                        bool inPlace) const;
    // Applies the assignment: evaluates the expression against tuple (with
    // ttl as its time-to-live); "$ttl" sets ttl; otherwise, without in place
    // the value goes into fields under the name, with in place it overwrites
    // the field's slot in tuple's image.
    Core::Ref<Core::Exception> visit(Core::Tuple* tuple, bool inPlace, Core::Map* fields,
                                     long& ttl) const;

    const Core::StringValue& getName() const { return m_name; }
    QueryNode* getValue() const { return m_value.get(); }

    // The time-to-live pseudo-field.
    static const Core::StringValue TTL_FIELD;

    static const Core::Type TYPE;
    static const Core::TClass<FieldValueNode> CLASS;

private:
    Core::Ref<Core::Exception> writeInPlace(Core::Tuple* tuple, const Core::Value& value) const;

    Core::StringValue m_name;
    Core::Ref<QueryNode> m_value;
};
