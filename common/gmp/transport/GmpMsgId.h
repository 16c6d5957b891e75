#pragma once

#include "core/services/basic/ResourceId.h"

// The identifier of a chained membership update: the member id of the
// manager whose chain created it and that chain's number for it. Written and
// read as a plain resource id.
class GmpMsgId : public Core::ResourceId {
public:
    GmpMsgId() = default;
    GmpMsgId(const Core::MemberId& creator, uint64_t number) : Core::ResourceId(creator, number) {}
};
