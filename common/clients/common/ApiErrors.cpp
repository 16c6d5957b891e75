#include "common/clients/common/ApiErrors.h"

const Core::StringValue ApiErrors::ARG_INVALID("arg_invalid");
const Core::StringValue ApiErrors::SPACE_INVALID("space_invalid");
const Core::StringValue ApiErrors::METASPACE_INVALID("metaspace_invalid");
