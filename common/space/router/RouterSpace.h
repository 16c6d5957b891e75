#pragma once

#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

// The companion space "$r." + name of a routed space, which carries its
// writes to the space's router. Only its name is here yet; a routed space
// records it when the router is attached.
class RouterSpace : public Core::Object {
public:
    explicit RouterSpace(const Core::StringValue& name = Core::StringValue()) : m_name(name) {}
    ~RouterSpace() override;

    const Core::StringValue& getName() const { return m_name; }

private:
    Core::StringValue m_name;
};
