#pragma once

#include "core/lang/StringValue.h"

namespace Core {

// Error codes of the security components.
class SecurityErrors {
public:
    static const StringValue ACL_ERROR;
    static const StringValue SECURITY_ERROR;
    static const StringValue SECURE_SOCKET_CONNECT_FAILURE;
    static const StringValue SECURITY_INIT_FAILURE;
    static const StringValue INVALID_DISCOVERY_URL;
    static const StringValue AUTHENTICATION_FAILED;
};

}  // namespace Core
