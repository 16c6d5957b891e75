#pragma once

#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

namespace Core {

// An authenticated party: what an authentication established about a peer.
// Kept with the peer's descriptor; never sent over the wire.
class Subject : public Object {
public:
    Subject() = default;
    explicit Subject(const StringValue& name) : m_name(name) {}
    ~Subject() override = default;

    // May be empty.
    const StringValue& getName() const { return m_name; }
    // A copy of its own, so that one peer's record never changes another's.
    Ref<Object> clone() const override { return Ref<Object>(new Subject(m_name)); }

private:
    StringValue m_name;
};

}  // namespace Core
