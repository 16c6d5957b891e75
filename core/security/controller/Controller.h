#pragma once

#include "core/lang/Ref.h"
#include "core/security/controller/Authenticator.h"
#include "core/security/controller/SecurityProvider.h"

namespace Core {

// The process's security controller as the transports see it: secure sockets
// and connections are handed it unchanged, and the TCP transport asks it for
// authenticators. The authentication layer fills in the rest.
class Controller : public SecurityProvider {
public:
    Controller() = default;
    ~Controller() override = default;

    // A new authenticator for one connection; none by default.
    virtual Ref<Authenticator> createAuthenticator() { return Ref<Authenticator>(); }
};

}  // namespace Core
