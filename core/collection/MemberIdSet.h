#pragma once

#include <iosfwd>

#include "core/collection/THashTable.h"
#include "core/lang/Object.h"
#include "core/services/basic/MemberId.h"

namespace Core {

// A set of member identities, each kept once, that the membership protocol
// keeps and exchanges.
class MemberIdSet : public Object, public THashSet<MemberId> {
public:
    MemberIdSet() = default;
    ~MemberIdSet() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Each identity's four items in the set's iteration order.
    void serialize(Encoder& encoder) const override;
    // Replaces the set with the identities read; repeats are kept once.
    int32_t deserialize(Decoder& decoder) override;
    void streamOut(std::ostream& out, Format format, int indent) const override;

    static const Core::Type TYPE;
    static const TClass<MemberIdSet> CLASS;
};

}  // namespace Core
