#include "core/security/utils/SecurityErrors.h"

namespace Core {

const StringValue SecurityErrors::ACL_ERROR("acl_error");
const StringValue SecurityErrors::SECURITY_ERROR("security_error");
const StringValue SecurityErrors::SECURE_SOCKET_CONNECT_FAILURE("secure_socket_connect_failure");
const StringValue SecurityErrors::SECURITY_INIT_FAILURE("security_init_failure");
const StringValue SecurityErrors::INVALID_DISCOVERY_URL("invalid_discovery_url");
const StringValue SecurityErrors::AUTHENTICATION_FAILED("authentication_failed");

}  // namespace Core
