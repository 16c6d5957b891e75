#pragma once

#include "common/space/main/InvokeService.h"

// The Java binding's invocation service. It exists only once a thread with
// a Java environment has made it; until the binding is built it never does.
class JRemoteService {
public:
    static InvokeService* instance() { return nullptr; }
};
