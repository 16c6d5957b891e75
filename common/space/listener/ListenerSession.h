#pragma once

#include "common/space/listener/ListenerDef.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

// One listener attached to a space: its definition and, when the definition
// has a filter text, the filter compiled for the space.
class ListenerSession : public Core::Object {
public:
    explicit ListenerSession(ListenerDef* def);
    ~ListenerSession() override;

    // Compiles the filter for the space; nothing to do without a filter text.
    Core::Ref<Core::Exception> initialize(const Core::StringValue& spaceName);

    ListenerDef* getListenerDef() const { return m_def.get(); }
    // None when the listener takes every tuple.
    SpaceFilter* getFilter() const { return m_filter.get(); }

private:
    Core::Ref<ListenerDef> m_def;
    Core::Ref<SpaceFilter> m_filter;
};
