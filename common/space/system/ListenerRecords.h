#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "common/space/listener/ListenerDef.h"
#include "common/space/system/SystemSpaceListener.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/services/basic/ResourceId.h"

// The "$listeners" records of this member: one per attached listener that
// hears every copy, keyed by its listener id's member id and sequence
// number. Until the system space carries them between members, the records
// are kept here; safe from any thread.
class ListenerRecords : public Core::Object {
public:
    ListenerRecords();
    ~ListenerRecords() override;

    // Records def under its listener id; "invalid_arg" without one.
    Core::Ref<Core::Exception> putListenerDef(ListenerDef* def);
    // Takes the record of listenerId out and gives its definition; none
    // when there was no record.
    Core::Ref<Core::Exception> takeListenerDef(Core::Ref<ListenerDef>& out, Core::ResourceId* listenerId);

    // The "$listeners" listener told of every record stored or taken; none
    // stops the telling.
    void setListener(SystemSpaceListener* listener);

    size_t size() const;
    bool contains(const Core::ResourceId* listenerId) const;

private:
    using Key = std::pair<std::string, uint64_t>;
    static Key keyOf(const Core::ResourceId* id);

    mutable std::mutex m_lock;
    std::map<Key, Core::Ref<ListenerDef>> m_records;
    Core::Ref<SystemSpaceListener> m_listener;
};
