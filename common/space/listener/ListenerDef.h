#pragma once

#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/ResourceId.h"

// The options of one listener on a space. Only the listener id and the
// filter text are here yet, which is what a space's nodes key and match by.
class ListenerDef : public Core::Object {
public:
    ListenerDef(Core::ResourceId* listenerId, const Core::StringValue& filter);
    ~ListenerDef() override;

    Core::ResourceId* getListenerId() const { return m_listenerId.get(); }
    const Core::StringValue& getFilter() const { return m_filter; }
    // The space the listener listens on.
    const Core::StringValue& getSpaceName() const { return m_spaceName; }
    void setSpaceName(const Core::StringValue& name) { m_spaceName = name; }

private:
    Core::Ref<Core::ResourceId> m_listenerId;
    Core::StringValue m_filter;
    Core::StringValue m_spaceName;
};
