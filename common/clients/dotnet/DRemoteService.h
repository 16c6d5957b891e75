#pragma once

#include "common/space/main/InvokeService.h"

// The .NET binding's invocation service, present once the managed side has
// registered its adapter; until the binding is built it never is.
class DRemoteService {
public:
    static InvokeService* instance() { return nullptr; }
};
