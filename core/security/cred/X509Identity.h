#pragma once

#include "core/lang/Object.h"
#include "core/lang/Ref.h"

namespace Core {

// A certificate identity. The transports only pass identities on to secure
// sockets and trust checks; the credential layer gives them their contents.
class X509Identity : public Object {
public:
    X509Identity() = default;
    ~X509Identity() override = default;

    // The shared identity with which a secure connection accepts the peer's
    // certificate without comparing it with an expected one.
    static X509Identity* const BLIND;
};

}  // namespace Core
