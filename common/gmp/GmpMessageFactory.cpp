#include "common/gmp/GmpMessageFactory.h"

#include "common/gmp/ConnectionManager.h"
#include "common/gmp/SpaceGroup.h"
#include "common/gmp/metaspace/Group.h"
#include "common/gmp/metaspace/LocalMember.h"
#include "core/collection/TreeMap.h"

using Core::Ref;
using Core::Value;

namespace {

Ref<Core::Map> message(const char* name) {
    Ref<Core::Map> map(new Core::TreeMap());
    map->insert(Value("name"), Value(name));
    return map;
}

void put(Core::Map* map, const char* key, const Value& value) { map->insert(Value(key), value); }

// A string value that shares the caller's text.
Value shared(const Core::StringValue& text) {
    return Value(static_cast<Core::Object*>(text.getString()));
}

}  // namespace

GmpMessageFactory::GmpMessageFactory() = default;

GmpMessageFactory::~GmpMessageFactory() {
    m_spaceGroups.reset();
    m_group.reset();
}

void GmpMessageFactory::init(const Core::StringValue& name, Group* group, Core::Map* spaceGroups) {
    m_name = name.isEmpty() ? Core::StringValue::getEmptyString() : name;
    if (m_group.get() != group) m_group = Ref<Group>::share(group);
    if (m_spaceGroups.get() != spaceGroups) m_spaceGroups = Ref<Core::Map>::share(spaceGroups);
}

MemberDescriptor* GmpMessageFactory::localDescriptor() const {
    LocalMember* local = m_group ? m_group->getLocalMember() : nullptr;
    return local ? local->getDescriptor() : nullptr;
}

MemberDescriptor* GmpMessageFactory::managerDescriptor() const {
    Member* manager = m_group ? m_group->getManager() : nullptr;
    return manager ? manager->getDescriptor() : nullptr;
}

MemberDescriptor::Role GmpMessageFactory::localRole() const {
    MemberDescriptor* md = localDescriptor();
    return md ? md->getRole() : MemberDescriptor::no_role;
}

namespace {
bool inGroup(MemberDescriptor::Role role) {
    return role == MemberDescriptor::member || role == MemberDescriptor::manager;
}
}  // namespace

#define XQ_LOCAL_ONLY(builder, text, key)                    \
    Ref<Core::Map> GmpMessageFactory::builder() const {      \
        Ref<Core::Map> m = message(text);                    \
        put(m.get(), key, Value(localDescriptor()));         \
        return m;                                            \
    }

XQ_LOCAL_ONLY(createHello, "gmp.metaspace.hello", "member_descriptor")
XQ_LOCAL_ONLY(createHelloReply, "gmp.metaspace.hello_reply", "member_descriptor")
XQ_LOCAL_ONLY(createNameNotAvailable, "gmp.metaspace.name_not_available", "member_descriptor")
XQ_LOCAL_ONLY(createMetaspaceSuspended, "gmp.metaspace.gmp_suspended", "member_descriptor")
XQ_LOCAL_ONLY(createUpdateConnection, "gmp.metaspace.update_connection", "member_descriptor")
XQ_LOCAL_ONLY(createNotManager, "gmp.metaspace.not_manager", "member_descriptor")
XQ_LOCAL_ONLY(createGetManager, "gmp.metaspace.get_manager", "member_descriptor")
XQ_LOCAL_ONLY(createMemberHeartbeat, "gmp.metaspace.member_heartbeat", "member_descriptor")
XQ_LOCAL_ONLY(createVerifyManager, "gmp.metaspace.verify_manager", "manager_descriptor")
XQ_LOCAL_ONLY(createVerifyManagerReply, "gmp.metaspace.verify_manager_reply", "member_descriptor")
XQ_LOCAL_ONLY(createSuspendMetaspace, "gmp.metaspace.suspend_request", "member_descriptor")
XQ_LOCAL_ONLY(createResumeMetaspace, "gmp.metaspace.resume_request", "member_descriptor")
XQ_LOCAL_ONLY(createClusterResume, "gmp.metaspace.cluster_resume", "member_descriptor")

#undef XQ_LOCAL_ONLY

Ref<Core::Map> GmpMessageFactory::createJoinMetaspace() const {
    Ref<Core::Map> m = message("gmp.metaspace.join_metaspace");
    put(m.get(), "sequence_num", Value(m_group->getSequenceNum()));
    if (MemberDescriptor* local = localDescriptor()) put(m.get(), "member_descriptor", Value(local));
    return m;
}

Ref<Core::Map> GmpMessageFactory::createLeaveMetaspace() const {
    Ref<Core::Map> m = message("gmp.metaspace.leave_metaspace");
    put(m.get(), "sequence_num", Value(m_group->getSequenceNum()));
    if (inGroup(localRole())) put(m.get(), "member_descriptor", Value(localDescriptor()));
    return m;
}

Ref<Core::Map> GmpMessageFactory::createOkToLeaveMetaspace() const {
    Ref<Core::Map> m = message("gmp.metaspace.ok_to_leave_metaspace");
    put(m.get(), "sequence_num", Value(m_group->getSequenceNum()));
    return m;
}

Ref<Core::Map> GmpMessageFactory::createGetGlobalMemberList() const {
    return message("gmp.metaspace.get_global_member_list");
}

Ref<Core::Map> GmpMessageFactory::createContactNewManager() const {
    Ref<Core::Map> m = message("gmp.metaspace.contact_new_manager");
    put(m.get(), "manager_descriptor", Value(managerDescriptor()));
    return m;
}

Ref<Core::Map> GmpMessageFactory::createBadConnection(const Core::StringValue& text) const {
    Ref<Core::Map> m = message("gmp.metaspace.bad_connection_request");
    put(m.get(), "message", shared(text));
    return m;
}

Ref<Core::Map> GmpMessageFactory::createKillMsg() const {
    Ref<Core::Map> m = message("gmp.metaspace.kill_msg");
    put(m.get(), "manager_descriptor", Value(localDescriptor()));
    put(m.get(), "member_count", Value(m_group->getMemberCountPrecise()));
    return m;
}

Ref<Core::Map> GmpMessageFactory::createGetManagerReply(MemberDescriptor* manager) const {
    Ref<Core::Map> m = message("gmp.metaspace.get_manager_reply");
    put(m.get(), "manager_descriptor", Value(manager));
    return m;
}

Ref<Core::Map> GmpMessageFactory::createManagerHeartbeat() const {
    Ref<Core::Map> m = message("gmp.metaspace.manager_heartbeat");
    put(m.get(), "manager_descriptor", Value(localDescriptor()));
    put(m.get(), "sequence_num", Value(m_group->getSequenceNum()));
    return m;
}

Ref<Core::Map> GmpMessageFactory::createDiscoveryHeartbeat() const {
    Ref<Core::Map> m = message("gmp.metaspace.discovery_heartbeat");
    put(m.get(), "member_descriptor", Value(localDescriptor()));
    put(m.get(), "is_member", Value(inGroup(localRole())));
    return m;
}

Ref<Core::Map> GmpMessageFactory::createManagerNotify(MemberDescriptor* lost) const {
    Ref<Core::Map> m = message("gmp.metaspace.manager_notify");
    put(m.get(), "member_descriptor", Value(localDescriptor()));
    put(m.get(), "disconnected_member_descriptor", Value(lost));
    return m;
}

Ref<Core::Map> GmpMessageFactory::createMemberReconnected(const Core::MemberId& id) const {
    Ref<Core::Map> m = message("gmp.metaspace.member_reconnected");
    put(m.get(), "member_id", Value::fromString(id.toString()));
    put(m.get(), "manager_descriptor", Value(managerDescriptor()));
    return m;
}

namespace {
void putReconnectKeys(Core::Map* m, MemberDescriptor* local, MemberDescriptor* manager,
                      Group* group) {
    put(m, "member_descriptor", Value(local));
    put(m, "manager_descriptor", Value(manager));
    ConnectionManager* cm = group ? group->getConnectionManager() : nullptr;
    put(m, "reconnected_member_ids", Value(cm ? cm->getReconnectedMemberIds() : nullptr));
}
}  // namespace

Ref<Core::Map> GmpMessageFactory::createReconnect() const {
    Ref<Core::Map> m = message("gmp.metaspace.reconnect");
    putReconnectKeys(m.get(), localDescriptor(), managerDescriptor(), m_group.get());
    return m;
}

Ref<Core::Map> GmpMessageFactory::createReconnectReply() const {
    Ref<Core::Map> m = message("gmp.metaspace.reconnect_reply");
    putReconnectKeys(m.get(), localDescriptor(), managerDescriptor(), m_group.get());
    return m;
}

Ref<Core::Map> GmpMessageFactory::createRediscoverMsg(MemberDescriptor* receiver) const {
    Ref<Core::Map> m = message("gmp.metaspace.rediscover");
    put(m.get(), "sender_descriptor", Value(localDescriptor()));
    put(m.get(), "receiver_descriptor", Value(receiver));
    return m;
}

Ref<Core::Map> GmpMessageFactory::createResetMsg(MemberDescriptor* manager) const {
    Ref<Core::Map> m = message("gmp.metaspace.reset_msg");
    put(m.get(), "manager_descriptor", Value(manager));
    put(m.get(), "sender_descriptor", Value(localDescriptor()));
    return m;
}

Ref<Core::Map> GmpMessageFactory::createContinueReset(MemberDescriptor* manager) {
    Ref<Core::Map> m = message("gmp.continue_reset");
    put(m.get(), "member_descriptor", Value(manager));
    return m;
}

// ---------------------------------------------------------------- member lists

Ref<Core::Map> GmpMessageFactory::createGlobalMemberList(Group* group,
                                                         Core::Vector* spaceGroups) const {
    Ref<Core::Map> m = message("gmp.metaspace.global_member_list");
    put(m.get(), "manager_descriptor", Value(localDescriptor()));
    put(m.get(), "sequence_num", Value(m_group->getSequenceNum()));
    put(m.get(), "gmp_state", Value(static_cast<uint32_t>(m_group->getGmpState())));
    put(m.get(), "cluster_id", m_group->getClusterId().isEmpty()
                                   ? shared(Core::StringValue::getEmptyString())
                                   : shared(m_group->getClusterId()));
    if (group) {
        put(m.get(), "member_list", Value(group->getMembers()));
        put(m.get(), "member_count", Value(group->getMemberCount()));
    }
    if (spaceGroups) {
        Ref<Core::Map> lists(new Core::TreeMap());
        put(m.get(), "space_member_lists", Value(lists));
        for (Core::CollectionIter it = spaceGroups->begin(); !it.isEnd(); ++it) {
            SpaceGroup* sg = dynamic_cast<SpaceGroup*>(it->getObject());
            if (!sg) continue;
            Ref<Core::Map> entry(new Core::TreeMap());
            put(entry.get(), "name", shared(sg->getSpaceName()));
            put(entry.get(), "view_num", Value(sg->getViewNum()));
            put(entry.get(), "view_state", Value(static_cast<uint32_t>(sg->getViewState())));
            put(entry.get(), "seeder_state", Value(static_cast<uint32_t>(sg->getSeederState())));
            put(entry.get(), "space_member_list", Value(sg->getSpaceMemberList()));
            lists->insert(shared(sg->getSpaceName()), Value(entry));
        }
    }
    return m;
}

Ref<Core::Map> GmpMessageFactory::createGlobalMemberList(SpaceGroup* spaceGroup) const {
    Ref<Core::Vector> groups(new Core::Vector());
    groups->insert(Value(spaceGroup));
    return createGlobalMemberList(nullptr, groups.get());
}

Ref<Core::Map> GmpMessageFactory::createGlobalMemberList() const {
    Ref<Core::Vector> groups(new Core::Vector());
    if (Core::TreeMap* map = dynamic_cast<Core::TreeMap*>(m_spaceGroups.get())) {
        const Core::TreeMap::Container& c = map->getContainer();
        for (auto it = c.begin(); it != c.end(); ++it) groups->insert(it.value());
    }
    return createGlobalMemberList(m_group.get(), groups.get());
}

Ref<Core::Map> GmpMessageFactory::createClusterUpdate(Core::Set* dropSet) const {
    Ref<Core::Map> m = message("gmp.metaspace.cluster_update");
    put(m.get(), "member_descriptor", Value(localDescriptor()));
    put(m.get(), "dropset", Value(dropSet));
    return m;
}

// ---------------------------------------------------------------- space membership

Ref<Core::Map> GmpMessageFactory::createJoinSpace(const Core::StringValue& spaceName,
                                                  Core::ObjectHandler* handler,
                                                  int32_t priority) const {
    Ref<Core::Map> m = message("gmp.space.join_space");
    put(m.get(), "space_name", shared(spaceName));
    put(m.get(), "member_descriptor", Value(localDescriptor()));
    put(m.get(), "peer_state", Value(static_cast<int32_t>(SpaceMemberDescriptor::leech_state)));
    put(m.get(), "handler", Value(handler));
    put(m.get(), "priority", Value(priority));
    return m;
}

Ref<Core::Map> GmpMessageFactory::createLeaveSpace(const Core::StringValue& spaceName) const {
    Ref<Core::Map> m = message("gmp.space.leave_space");
    put(m.get(), "space_name", shared(spaceName));
    put(m.get(), "member_descriptor", Value(localDescriptor()));
    return m;
}

Ref<Core::Map> GmpMessageFactory::createPreparePeerRole(
    const Core::StringValue& spaceName, SpaceMemberDescriptor::PeerState peerState) const {
    Ref<Core::Map> m = message("gmp.space.prepare_peer_role");
    put(m.get(), "space_name", shared(spaceName));
    put(m.get(), "member_descriptor", Value(localDescriptor()));
    put(m.get(), "peer_state", Value(static_cast<int32_t>(peerState)));
    return m;
}

Ref<Core::Map> GmpMessageFactory::createSyncedView(const Core::StringValue& spaceName,
                                                   uint32_t viewNum) const {
    Ref<Core::Map> m = message("gmp.space.view_synced");
    put(m.get(), "space_name", shared(spaceName));
    put(m.get(), "view_num", Value(viewNum));
    put(m.get(), "member_descriptor", Value(localDescriptor()));
    return m;
}

Ref<Core::Map> GmpMessageFactory::createAcceptedView(const Core::StringValue& spaceName,
                                                     uint32_t viewNum) const {
    Ref<Core::Map> m = message("gmp.space.view_accepted");
    put(m.get(), "space_name", shared(spaceName));
    put(m.get(), "member_descriptor", Value(localDescriptor()));
    put(m.get(), "view_num", Value(viewNum));
    return m;
}
