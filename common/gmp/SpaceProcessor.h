#pragma once

#include <cstdint>
#include <vector>

#include "common/gmp/PendingHandlers.h"
#include "core/collection/TreeMap.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/model/ObjectHandler.h"
#include "core/services/transport/base/UcConnection.h"

class Gmp;
class GmpActor;
class Group;
class Member;
class MemberDescriptor;
class MemberManager;
class SpaceGroup;
class SpaceGroupEvent;

// The space half of the membership protocol of one metaspace: one space
// group per space this member has heard of, and the listeners that want
// every change of any space. On the manager a space request is applied to
// its group; elsewhere it is recorded as the group's last map and forwarded
// to the manager, and sent again when the manager changes. Runs on the
// membership actor's thread only.
class SpaceProcessor {
public:
    struct Listener {
        Core::Ref<Core::ObjectHandler> handler;
        int32_t priority;
    };

    // Space groups a member keeps at most; a request or list for one more
    // space is refused with "gmp_error".
    static constexpr uint64_t MAX_SPACE_GROUPS = 65536;

    SpaceProcessor();
    ~SpaceProcessor();

    // Takes the name, actor, member manager and group of the front; never fails.
    Core::Ref<Core::Exception> init(Gmp* gmp);

    Core::Map* getSpaceGroups() const { return m_spaceGroups.get(); }
    SpaceGroup* getSpaceGroup(const Core::StringValue& spaceName) const;
    // Adds (or replaces) the group under its space name.
    void addSpaceGroup(SpaceGroup* group);

    // The space maps the actor hands here, by name; other names are noted.
    Core::Ref<Core::Exception> processMessage(const Core::StringValue& name, Core::Map* msg,
                                              Core::UcConnection* connection);
    const PendingHandlers& getPending() const { return m_pending; }

    // --- space requests ---
    Core::Ref<Core::Exception> processJoinSpace(Core::Map* request, Core::UcConnection* connection);
    Core::Ref<Core::Exception> processLeaveSpace(Core::Map* request, Core::UcConnection* connection);
    Core::Ref<Core::Exception> processPreparePeerRole(Core::Map* request, Core::UcConnection* connection);
    Core::Ref<Core::Exception> processViewAccepted(Core::Map* request, Core::UcConnection* connection);
    Core::Ref<Core::Exception> processViewSynced(Core::Map* request, Core::UcConnection* connection);

    // --- space listeners ---
    Core::Ref<Core::Exception> processAttachListener(Core::Map* request);
    Core::Ref<Core::Exception> processDetachListener(Core::Map* request);
    // Every member event of the event to every space listener; never fails.
    Core::Ref<Core::Exception> notifyListeners(SpaceGroupEvent* event);
    size_t getListenerCount() const { return m_listeners.size(); }

    // --- from the rest of the protocol ---
    // The "space_member_lists" of a global member list, in order; the first
    // failure stops the walk.
    Core::Ref<Core::Exception> processSpaceMemberLists(Core::Map* lists);
    Core::Ref<Core::Exception> processSpaceMemberList(Core::Map* list);
    // A peer's connection was replaced: every space that holds it is told.
    void updateMemberConnection(MemberDescriptor* member);
    // The lost approved members go to every group's drop handling.
    Core::Ref<Core::Exception> revisitSMLs();
    // Told whenever the metaspace's manager changed.
    void onManagerChange(Member* previous, Member* manager);
    uint32_t getManagerChangeCount() const { return m_managerChanges; }
    void sendLastMaps(Member* manager);
    // Whether some space group holds md's member as a leech or a seeder.
    bool isMemberOfAnySpace(MemberDescriptor* md) const;
    // The local member left the metaspace: the space groups are forgotten
    // (the space listeners stay).
    void leavingMetaspace();
    // Another member left the metaspace; its spaces learn of it by drops and
    // member lists.
    void onMetaspaceLeave(const Core::StringValue& memberId);
    void onAllSpaceMembersLeft(const Core::StringValue& spaceName);

private:
    bool isLocalManager() const;
    // A request that arrives over a connection speaks only for the member
    // bound to that connection.
    bool isFromNamedMember(Core::Map* request, Core::UcConnection* connection) const;
    bool inState(bool allowResetting) const;
    // On the manager: whether an accept or sync answers the phase the group
    // is in and the view it waits for; logs why not.
    bool isCurrentAnswer(SpaceGroup* group, Core::Map* request, uint32_t phase, const char* wrongState,
                         const char* mismatch, const char* expectedLabel) const;
    // The groups in space-name order, held while they are walked.
    std::vector<Core::Ref<SpaceGroup>> groups() const;
    Core::Ref<Core::Exception> findOrCreate(const Core::StringValue& spaceName, SpaceGroup*& group);
    // Records the request as the group's last map, then sends it to the manager.
    Core::Ref<Core::Exception> forward(SpaceGroup* group, Core::Map* request, Member* manager);

    Core::StringValue m_name;
    Core::StringValue m_metaspaceName;
    GmpActor* m_actor;
    MemberManager* m_memberManager;
    Group* m_group;
    Core::Ref<Core::TreeMap> m_spaceGroups;
    std::vector<Listener> m_listeners;
    uint32_t m_managerChanges;
    PendingHandlers m_pending;
};
