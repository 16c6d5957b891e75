#include "common/CommonErrors.h"

const Core::StringValue CommonErrors::COMMAND_LINE_ARG_INVALID("command_line_arg_invalid");
