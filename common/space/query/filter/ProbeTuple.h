#pragma once

#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/lang/StringValue.h"
#include "core/lang/Value.h"

// A tuple of a definition that holds no data and whose defined fields all
// read as a fixed non-empty value of their type: what a condition or an
// update's value is evaluated against, where the text is checked, to learn
// the type it yields. A string field reads as the empty string, a blob as a
// one-byte blob, a date-time as a default date-time, a boolean as true and
// every other field as the uint64 1 (so a division by a field never meets a
// zero); a name the definition lacks reads as none.
class ProbeTuple : public Core::Tuple {
public:
    // Shares def.
    explicit ProbeTuple(Core::TupleDef* def);
    ~ProbeTuple() override;

    Core::Value getValueByName(const Core::StringValue& name) const override;
};

// The name the space facade and the operation records know it by.
using AnyTuple = ProbeTuple;
