#pragma once

#include "core/lang/StringValue.h"

// Error codes of the client interfaces, which callers of any binding see.
class ApiErrors {
public:
    static const Core::StringValue ARG_INVALID;        // "arg_invalid"
    static const Core::StringValue SPACE_INVALID;      // "space_invalid"
    static const Core::StringValue METASPACE_INVALID;  // "metaspace_invalid"
};
