#pragma once

#include <cstdint>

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
    // A space that attaches the listener gives it a new id.
    void setListenerId(Core::ResourceId* id) { m_listenerId = Core::Ref<Core::ResourceId>::share(id); }
    const Core::StringValue& getFilter() const { return m_filter; }
    // Which copies the listener hears of: every copy, or only the copies
    // a member seeds.
    enum EntryScope : int32_t { SCOPE_ALL = 0, SCOPE_SEEDED = 1 };
    int32_t getEntryScope() const { return m_entryScope; }
    void setEntryScope(int32_t scope) { m_entryScope = scope; }
    // The space the listener listens on.
    const Core::StringValue& getSpaceName() const { return m_spaceName; }
    void setSpaceName(const Core::StringValue& name) { m_spaceName = name; }

private:
    Core::Ref<Core::ResourceId> m_listenerId;
    Core::StringValue m_filter;
    int32_t m_entryScope = SCOPE_ALL;
    Core::StringValue m_spaceName;
};
