#pragma once

#include <cstdint>

#include "core/lang/StringValue.h"

namespace Core {

// Who the process runs as and where its home and working directories are.
class User {
public:
    static int32_t getUserId();
    // userId 0 means the calling process's real user (and is set to it).
    // False when the user database has no entry or the lookup failed.
    static bool getUserName(StringValue& name, int32_t& userId);
    // $HOME; empty when unset or empty.
    static StringValue getHomeDirectory();
    // Empty when the working directory cannot be read or is 4096 bytes or longer.
    static StringValue getCurrentDirectory();
};

}  // namespace Core
