#pragma once

#include <cstdint>

#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

namespace Core {

// A member of a consistent-hash ring. The ring places the member through the
// root operations: hash(i) is the position of its virtual node i, and compare
// orders members (it settles which member keeps a contested position). The
// host operations are for the users that walk the ring; the ring never calls
// them.
class ChaNode : public Object {
public:
    ~ChaNode() override;

    // 0 when both members are on the same host.
    virtual int64_t compareHost(const ChaNode* other) const = 0;
    virtual StringValue getHostName() const = 0;
};

}  // namespace Core
