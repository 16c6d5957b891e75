#include "common/admin/AdminInvocable.h"

#include "common/metaspace/MetaspaceErrors.h"

const char* const AdminInvocable::NAME = "common.admin.AdminMemberInvocable";

Core::Ref<Core::Exception> AdminInvocable::AdminInternalMemberInvocation(Core::Ref<Core::Map>&,
                                                                         InvokeMemberReq*) {
    return XQ_ERROR(MetaspaceErrors::REQ_NOT_SUPPORTED, "admin commands are not run on members");
}
