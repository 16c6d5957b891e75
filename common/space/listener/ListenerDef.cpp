#include "common/space/listener/ListenerDef.h"

ListenerDef::ListenerDef(Core::ResourceId* listenerId, const Core::StringValue& filter)
    : m_listenerId(Core::Ref<Core::ResourceId>::share(listenerId)), m_filter(filter) {}

ListenerDef::~ListenerDef() = default;
