#pragma once

#include <iosfwd>

#include "core/collection/Tuple.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"

// A change of one field of a stored tuple that travels in an update request
// instead of the whole new tuple. Applied on the owner's space actor, once.
class Operation : public Core::Object {
public:
    Operation();
    ~Operation() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // "<Operation>" and "</Operation>"; the fields are not shown.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // A new tuple built from tuple, which is not changed; null when the
    // operation refuses (its condition does not hold, or the result does not
    // fit the tuple's definition): the caller fails with "tuple_mismatch".
    virtual Core::Ref<Core::Tuple> operate(Core::Tuple* tuple) const = 0;
    // Changes tuple's image itself; an error, with the image untouched, when
    // the change cannot be made. The base changes nothing.
    virtual Core::Ref<Core::Exception> operateInPlace(Core::Tuple* tuple) const;

    static const Core::Type TYPE;

protected:
    // A new tuple of tuple's definition holding tuple's values with field set
    // to value; null when a value does not convert to its field's type.
    static Core::Ref<Core::Tuple> withField(Core::Tuple* tuple, const Core::StringValue& field,
                                            const Core::Value& value);
};
