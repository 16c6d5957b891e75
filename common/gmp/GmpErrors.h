#pragma once

#include "core/lang/StringValue.h"

// Error codes of the membership protocol. Callers tell errors apart by the
// code text, so these never change.
class GmpErrors {
public:
    static const Core::StringValue BAD_STATE;
    static const Core::StringValue UNEXPECTED_MSG;
    static const Core::StringValue BAD_CONNECTION;
    static const Core::StringValue BAD_ACTION;
    static const Core::StringValue CONNECT_TIMEOUT;
    static const Core::StringValue MEMBER_EXISTS;
    static const Core::StringValue MEMBER_NOT_FOUND;
    static const Core::StringValue BAD_MEMBER_ROLE;
    static const Core::StringValue SPACE_NOT_FOUND;
    static const Core::StringValue GMP_ERROR;
    static const Core::StringValue NAME_NOT_AVAILABLE;
};
