#pragma once

#include "core/collection/Map.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"

class InvokeMemberReq;

// Admin commands run on this member at another member's request. The
// command parser and runner are not on members yet, so every command is
// refused; no admin right can be checked for a command that does not run.
class AdminInvocable {
public:
    // The invocable name under which members ask for it.
    static const char* const NAME;  // "common.admin.AdminMemberInvocable"

    // Would run the command under the context's "admin_command" and answer
    // its text under "admin_result"; refuses with "request_not_supported".
    static Core::Ref<Core::Exception> AdminInternalMemberInvocation(Core::Ref<Core::Map>& result,
                                                                    InvokeMemberReq* request);
};
