#include "common/space/query/main/tree/QueryErrors.h"

const Core::StringValue QueryErrors::UNKNOWN_FIELD("unknown_field");
const Core::StringValue QueryErrors::BAD_OPERAND("bad_operand");
const Core::StringValue QueryErrors::BAD_TOKEN_TYPE("bad_token_type");
const Core::StringValue QueryErrors::BAD_QUERY("bad_query");
