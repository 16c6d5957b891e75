#pragma once

#include "core/lang/Object.h"

namespace Core {

// Runs the authentication exchange of one connection. The security
// controller makes the concrete ones; the transport layer only passes them
// on.
class Authenticator : public Object {
public:
    ~Authenticator() override = default;
};

}  // namespace Core
