#pragma once

#include <cstdint>

#include "core/collection/Map.h"
#include "core/collection/MemberIdSet.h"
#include "core/collection/TRbTree.h"
#include "core/lang/Ref.h"
#include "core/services/basic/MemberId.h"

// Suspects and drops lost members. This is the part the member group and the
// remote members use: the member time-out, the suspects and the set of
// reconnected member ids.
class ConnectionManager {
public:
    ConnectionManager();
    ~ConnectionManager();

    // Reads "member.timeout" (default MEMBER_TIMEOUT).
    void init(Core::Map* configuration);

    uint64_t getMemberTimeout() const { return m_memberTimeout; }
    Core::MemberIdSet* getReconnectedMemberIds() const { return m_reconnectedIds.get(); }

    void addSuspect(const Core::MemberId& id) { m_suspects.insert(id); }
    bool isSuspected(const Core::MemberId& id) const { return m_suspects.contains(id); }
    // Forgets id as a suspect.
    void removeSuspect(const Core::MemberId& id) { m_suspects.erase(id); }

private:
    uint64_t m_memberTimeout;
    Core::TSet<Core::MemberId> m_suspects;
    Core::Ref<Core::MemberIdSet> m_reconnectedIds;
};
