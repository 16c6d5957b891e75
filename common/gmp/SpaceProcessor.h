#pragma once

#include <cstdint>

#include "common/gmp/PendingHandlers.h"
#include "core/collection/TreeMap.h"
#include "core/services/transport/base/UcConnection.h"
#include "core/lang/Ref.h"

class Member;
class MemberDescriptor;
class SpaceGroup;

// The space side of the membership actor: the map of space groups (space
// name to SpaceGroup) and what the member group asks of it.
class SpaceProcessor {
public:
    SpaceProcessor();
    ~SpaceProcessor();

    Core::Map* getSpaceGroups() const { return m_spaceGroups.get(); }
    // Adds (or replaces) the group under its space name.
    void addSpaceGroup(SpaceGroup* group);

    // Every membership message and timer map addressed to this part.
    Core::Ref<Core::Exception> processMessage(const Core::StringValue& name, Core::Map* msg,
                                              Core::UcConnection* connection);
    const PendingHandlers& getPending() const { return m_pending; }

    // Told whenever the metaspace's manager changed.
    void onManagerChange(Member* previous, Member* manager);
    uint32_t getManagerChangeCount() const { return m_managerChanges; }
    // Whether some space group holds md's member as a leech or a seeder.
    bool isMemberOfAnySpace(MemberDescriptor* md) const;
    // The local member left the metaspace: the space groups are forgotten.
    void leavingMetaspace();
    // The space member lists of a global member list, and a member that left
    // the metaspace: noted until the space protocol handles them.
    Core::Ref<Core::Exception> processSpaceMemberLists(Core::Map* lists);
    void onMetaspaceLeave(const Core::StringValue& memberId);

private:
    Core::Ref<Core::TreeMap> m_spaceGroups;
    uint32_t m_managerChanges;
    PendingHandlers m_pending;
};
