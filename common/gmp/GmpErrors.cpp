#include "common/gmp/GmpErrors.h"

const Core::StringValue GmpErrors::BAD_STATE("bad_state");
const Core::StringValue GmpErrors::UNEXPECTED_MSG("unexpected_message");
const Core::StringValue GmpErrors::BAD_CONNECTION("bad_connection");
const Core::StringValue GmpErrors::BAD_ACTION("bad_action");
const Core::StringValue GmpErrors::CONNECT_TIMEOUT("connect_timeout");
const Core::StringValue GmpErrors::MEMBER_EXISTS("member_already_exists");
const Core::StringValue GmpErrors::MEMBER_NOT_FOUND("member_not_found");
const Core::StringValue GmpErrors::BAD_MEMBER_ROLE("bad_member_role");
const Core::StringValue GmpErrors::SPACE_NOT_FOUND("space_not_found");
const Core::StringValue GmpErrors::GMP_ERROR("gmp_error");
const Core::StringValue GmpErrors::NAME_NOT_AVAILABLE("name_not_available");
