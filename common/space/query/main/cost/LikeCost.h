#pragma once

#include <iosfwd>

#include "common/space/query/main/cost/QueryCost.h"
#include "core/lang/StringValue.h"

// The cost of a LIKE test whose pattern fixes a prefix of the field: a tree
// index whose first key field is that field can be scanned from the prefix.
class LikeCost : public QueryCost {
public:
    // An empty record: no field, no prefix; offers no index.
    LikeCost();
    LikeCost(const Core::StringValue& field, const Core::StringValue& prefix);
    ~LikeCost() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    // A non-empty field: a tree index over it may be scanned.
    bool isIndexable() const override;

    const Core::StringValue& getField() const { return m_field; }
    const Core::StringValue& getPrefix() const { return m_prefix; }

    static const Core::Type TYPE;

private:
    Core::StringValue m_field;
    Core::StringValue m_prefix;
};
