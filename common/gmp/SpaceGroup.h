#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "common/space/main/SpaceMemberDescriptor.h"
#include "core/collection/Map.h"
#include "core/collection/TRbTree.h"
#include "core/collection/TreeSet.h"
#include "core/collection/Vector.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/model/ObjectHandler.h"
#include "core/services/basic/MemberId.h"

class GmpActor;
class Group;
class LocalSpaceMember;
class MemberDescriptor;
class SpaceGroupEvent;
class SpaceMember;
class SpaceMemberEvent;
class SpaceProcessor;

// The members of one space by member id, in member-id order.
class SpaceMemberMap : public Core::Object,
                       public Core::TMap<Core::MemberId, Core::Ref<SpaceMember>> {
public:
    SpaceMemberMap() = default;
    ~SpaceMemberMap() override;
};

// The membership of one space on one member: its seeders and leeches, its
// view number and the state of the view change, and the local handlers that
// hear of every change. On the manager the group runs the view change and
// publishes each step (to its listeners, and as a global member list along
// the member chain); elsewhere it copies the lists the manager sends. Lives
// on the membership actor's thread; nothing here is locked.
class SpaceGroup : public Core::Object {
public:
    enum ViewState : uint32_t { view_synched = 0, view_accepting = 1, view_synching = 2 };
    enum SeederState : uint32_t {
        seeder_state_none = 0,
        seeder_join = 1,
        seeder_leave = 2,
        seeder_drop = 3,
        seeder_join_drop = 4,
        seeder_leave_drop = 5,
    };

    // Logs under gmpName + "." + spaceName (registered with the system
    // logger when there is one).
    SpaceGroup(const Core::StringValue& gmpName, const Core::StringValue& metaspaceName,
               const Core::StringValue& spaceName, GmpActor* actor, Group* group,
               SpaceProcessor* processor);
    // A group that only carries a space's view (no actor, group or owner).
    explicit SpaceGroup(const Core::StringValue& spaceName);
    ~SpaceGroup() override;

    // The state's name; another value gives "unknown view_state " (or
    // seeder_state) and the number.
    static std::string getViewStateAsStr(uint32_t state);
    static std::string getSeederStateAsStr(uint32_t state);
    static bool isSeederStateForDrop(uint32_t state);

    // Whether some member is a seeder or a leech.
    bool hasAnyNode() const;

    // --- members (the caller publishes the events) ---
    Core::Ref<SpaceMemberEvent> addSpaceMember(SpaceMemberDescriptor* descriptor);
    Core::Ref<SpaceMemberEvent> updateSpaceMember(const Core::MemberId& id,
                                                  SpaceMemberDescriptor::PeerState peer,
                                                  SpaceMemberDescriptor::AcceptState accept);
    Core::Ref<SpaceMemberEvent> removeSpaceMember(const Core::MemberId& id);

    // A space member list from the manager: view fields taken as they come,
    // members merged, the change handed to the listeners.
    Core::Ref<Core::Exception> processSpaceMemberList(Core::Map* list);
    // Removes every member and publishes.
    Core::Ref<Core::Exception> removeAllMembers();
    // The group's listeners (while the local member is in the space), then
    // the space processor.
    Core::Ref<Core::Exception> notifyListeners(SpaceGroupEvent* event);

    // --- listeners ---
    void attachListener(Core::ObjectHandler* handler, int priority);
    bool listenerExists(Core::ObjectHandler* handler) const;
    void detachListener(Core::ObjectHandler* handler);
    void clearListeners() { m_listeners.clear(); }
    size_t getListenerCount() const { return m_listeners.size(); }

    // One message to every remote member of the space; never fails.
    Core::Ref<Core::Exception> send(const Core::Value& key, const Core::Value& message);

    // --- kept requests ---
    void postponeRequest(Core::Map* request);
    void setLastMap(Core::Map* map);
    void setJoinMap(Core::Map* map);
    Core::Map* getLastMap() const { return m_lastMap.get(); }
    Core::Map* getJoinMap() const { return m_joinMap.get(); }
    size_t getPendingCount() const { return m_pending.size(); }

    // --- view change on the manager ---
    // A role change may ask for leech_to_seeder_state or
    // seeder_to_leech_state only; anything else is "bad_action".
    static Core::Ref<Core::Exception> checkPeerRoleRequest(int32_t peerState);
    Core::Ref<Core::Exception> processPreparePeerRole(MemberDescriptor* member,
                                                      SpaceMemberDescriptor::PeerState peerState);
    Core::Ref<Core::Exception> processMemberViewAccepted(MemberDescriptor* member);
    Core::Ref<Core::Exception> processMemberViewSynched(MemberDescriptor* member);
    Core::Ref<Core::Exception> processJoin(Core::Map* request, MemberDescriptor* member);
    Core::Ref<Core::Exception> processLeave(Core::Map* request, MemberDescriptor* member);
    // dropped: the MemberDescriptors of lost members.
    Core::Ref<Core::Exception> handleDrops(Core::Vector* dropped);
    // The local member has just become manager: take over the change.
    Core::Ref<Core::Exception> onManagerChange();
    Core::Ref<Core::Exception> postAccept();
    Core::Ref<Core::Exception> postSync();
    Core::Ref<Core::Exception> onViewSynced();
    void setAllPreparing();
    bool isAnyPreparing() const;
    // Logs the transition, then takes it.
    void setViewState(ViewState state);

    // --- fields ---
    const Core::StringValue& getSpaceName() const { return m_spaceName; }
    const Core::StringValue& getLogName() const { return m_logName; }
    uint32_t getViewNum() const { return m_viewNum; }
    void setViewNum(uint32_t viewNum) { m_viewNum = viewNum; }
    ViewState getViewState() const { return m_viewState; }
    SeederState getSeederState() const { return m_seederState; }
    void setSeederState(SeederState state) { m_seederState = state; }
    bool isPreparing() const { return m_isPreparing; }
    void setPreparing(bool on) { m_isPreparing = on; }
    uint32_t getPrepareView() const { return m_prepareView; }
    void setPrepareView(uint32_t view) { m_prepareView = view; }
    // The SpaceMemberDescriptors in member order: the members' own objects.
    Core::TreeSet* getSpaceMemberList() const { return m_spaceMembers.get(); }
    SpaceMemberMap* getMembers() const { return m_members.get(); }
    SpaceMember* getSpaceMember(const Core::MemberId& id) const;
    LocalSpaceMember* getLocalSpaceMember() const { return m_localSpaceMember.get(); }
    Group* getGroup() const { return m_group; }

    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

private:
    struct Listener {
        Core::Ref<Core::ObjectHandler> handler;
        int priority;
    };

    uint32_t sequenceNum() const;
    Core::StringValue clusterId() const;
    // Raises the sequence number and builds the step's event.
    Core::Ref<SpaceGroupEvent> newEvent();
    // Hands the event to the listeners, then sends the global member list.
    Core::Ref<Core::Exception> publish(SpaceGroupEvent* event);
    Core::Ref<SpaceGroupEvent> initialEvent();
    // Runs the completion check of the phase in progress.
    Core::Ref<Core::Exception> checkCompletion();
    std::string nameOf(MemberDescriptor* md) const;
    // Whether the member's postponed request is a leave.
    bool isLeaving(const Core::MemberId& id) const;
    // A member's answer in the current phase: it is no longer awaited.
    // False for a member not in the space.
    bool stopAwaiting(MemberDescriptor* member, const char* what);

    Core::StringValue m_logName;
    Core::StringValue m_spaceName;
    GmpActor* m_actor;
    Core::Ref<Core::TreeSet> m_spaceMembers;
    Core::Ref<SpaceMemberMap> m_members;
    std::vector<Listener> m_listeners;
    Group* m_group;
    SpaceProcessor* m_processor;
    Core::TMap<Core::MemberId, Core::Ref<Core::Map>> m_pending;
    Core::Ref<LocalSpaceMember> m_localSpaceMember;
    Core::Ref<Core::Map> m_joinMap;
    Core::Ref<Core::Map> m_lastMap;
    ViewState m_viewState;
    SeederState m_seederState;
    uint32_t m_viewNum;
    bool m_isPreparing;
    uint32_t m_prepareView;
};
