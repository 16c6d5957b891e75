#pragma once

#include <iosfwd>

#include "core/collection/TVector.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/MemberId.h"

namespace Core {

class StringList;

// An ordered list of member identities held by value: the proxy members of a
// remote client, the target members of an invocation.
class MemberIdList : public Object, public TVector<MemberId> {
public:
    MemberIdList() = default;
    // One identity per text (MemberId::fromString); texts must not be null.
    explicit MemberIdList(StringList* texts);
    ~MemberIdList() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Each identity's four items, no header of its own.
    void serialize(Encoder& encoder) const override;
    // Replaces the list with the identities read.
    int32_t deserialize(Decoder& decoder) override;
    void streamOut(std::ostream& out, Format format, int indent) const override;

    // Replaces the list with the identities of a ";"-separated text; empty
    // tokens are dropped.
    void fromString(const StringValue& text);
    // Every identity's text followed by ";"; empty for an empty list.
    StringValue toString() const;
    bool isExists(const MemberId& id) const;

    static const Core::Type TYPE;
    static const TClass<MemberIdList> CLASS;
};

}  // namespace Core
