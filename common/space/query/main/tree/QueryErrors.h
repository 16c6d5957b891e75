#pragma once

#include "core/lang/StringValue.h"

// Error codes of the query layer. Callers (the planner, browsers, clients)
// recognise a failure by comparing an error's cause with these texts, so the
// texts never change.
class QueryErrors {
public:
    // A field reference or an assignment names a field the tuple lacks.
    static const Core::StringValue UNKNOWN_FIELD;
    // An operand of the wrong type (NOT on a non-boolean, arithmetic,
    // comparisons, LIKE, functions, assignments, statement checks).
    static const Core::StringValue BAD_OPERAND;
    // A syntax-tree token the translation into query nodes does not accept.
    static const Core::StringValue BAD_TOKEN_TYPE;
    // A malformed query, or one that cannot be planned.
    static const Core::StringValue BAD_QUERY;
};
