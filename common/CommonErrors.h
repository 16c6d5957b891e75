#pragma once

#include "core/lang/StringValue.h"

// Error codes of the process context. Callers recognise a failure by comparing
// an error's cause with these texts, so the texts never change.
class CommonErrors {
public:
    // A bad option, option value, URL, member definition setting, log file
    // count or debug port text.
    static const Core::StringValue COMMAND_LINE_ARG_INVALID;
};
