#pragma once

#include <cstdint>
#include <iosfwd>

#include "common/space/listener/ListenerSession.h"
#include "common/space/main/SpaceMemberDescriptor.h"
#include "core/algorithms/ChaNode.h"
#include "core/collection/Tuple.h"
#include "core/services/basic/ResourceId.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

// How one space's node manager sees a participant of the space: its
// descriptor, its host, and the load flags kept for it. A node is also a
// member of the space's consistent-hash ring, placed by its descriptor's hash.
class Node : public Core::ChaNode {
public:
    explicit Node(SpaceMemberDescriptor* smd);
    ~Node() override;

    // By member descriptor; anything but a node by the root order.
    int64_t compare(const Core::Object* other) const override;
    uint64_t hash(uint64_t seed) const override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // -1 for anything but a node; else the host names byte by byte.
    int64_t compareHost(const Core::ChaNode* other) const override;
    Core::StringValue getHostName() const override { return m_hostName; }

    SpaceMemberDescriptor* getSpaceMemberDescriptor() const { return m_smd.get(); }
    MemberDescriptor* getMemberDescriptor() const { return m_smd->getMemberDescriptor(); }
    SpaceMemberDescriptor::PeerState getPeerState() const { return m_smd->getPeerState(); }
    // A member dropped while it was still joining as seeder is marked for
    // good: the old placement never counted its host.
    void setSpaceMemberDescriptor(SpaceMemberDescriptor* smd);

    // Replaces a session held under the same listener id.
    void addListenerSession(ListenerSession* session);
    // Whether a session was held under the id.
    bool removeListenerSession(Core::ResourceId* listenerId);
    // Whether any listener is attached; the tuple is not looked at.
    bool isListener(Core::Tuple* tuple) const;
    // Whether some listener lets the tuple through. A filter that fails to
    // evaluate counts as a rejection.
    bool tupleMatch(Core::Tuple* tuple) const;
    uint64_t getListenerSessionCount() const { return m_listenerSessions.size(); }

    bool isManager() const { return m_isManager; }
    bool isLoaded() const { return m_isLoaded; }
    void setLoaded(bool on) { m_isLoaded = on; }
    bool isLoadOk() const { return m_isLoadOk; }
    void setLoadOk(bool on) { m_isLoadOk = on; }
    bool isReset() const { return m_isReset; }
    void setReset(bool on) { m_isReset = on; }
    bool isCompleteReplay() const { return m_isCompleteReplay; }
    void setCompleteReplay(bool on) { m_isCompleteReplay = on; }
    bool isDroppedJoining() const { return m_isDroppedJoining; }

private:
    Core::Ref<SpaceMemberDescriptor> m_smd;
    Core::StringValue m_hostName;
    Core::TMap<Core::TRef<Core::ResourceId>, Core::Ref<ListenerSession>> m_listenerSessions;
    bool m_isManager = false;
    bool m_isLoaded = false;
    bool m_isLoadOk = false;
    bool m_isReset = false;
    bool m_isCompleteReplay = false;
    bool m_isDroppedJoining = false;
};
