#pragma once

#include "common/metaspace/MetaspaceRequest.h"
#include "core/lang/Exception.h"

// What the metaspace actor needs of the membership front: each operation
// hands the request to the membership actor and returns only the error of
// that hand-over; the membership side answers and gives the request later.
class MembershipRequests {
public:
    virtual ~MembershipRequests() = default;

    virtual Core::Ref<Core::Exception> joinMetaspace(MetaspaceRequest* request) = 0;
    virtual Core::Ref<Core::Exception> leaveMetaspace(MetaspaceRequest* request) = 0;
    virtual Core::Ref<Core::Exception> suspendMetaspace(MetaspaceRequest* request) = 0;
    virtual Core::Ref<Core::Exception> resumeMetaspace(MetaspaceRequest* request) = 0;
    virtual Core::Ref<Core::Exception> clusterMsg(MetaspaceRequest* request) = 0;
};
