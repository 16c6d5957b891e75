#pragma once

#include <cstdint>
#include <iosfwd>

#include "common/space/main/PeerChangeHost.h"
#include "common/space/main/RedistributionSync.h"
#include "common/space/main/SpaceMemberDescriptor.h"
#include "common/space/main/message/PeerChangeReq.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

class Node;
class RequestManager;
class SpaceComponents;

// Carries out the local member's joins, leaves and role changes in a space.
// Joins and requests to seed are counted: only the first join, the last
// leave, the first request to seed and the last request to stop seeding
// change the role; the others are answered at once. A change under way
// holds its request until the membership layer completes it. Runs on the
// space's actor thread only.
class PeerChangeProcessor : public Core::Object {
public:
    // Why a sync starts; the sync itself is the same for all.
    enum SyncType { NO_SYNC = 0, SEEDER_JOIN_SYNC = 1, SEEDER_LEAVE_SYNC = 2, SEEDER_DROP_SYNC = 3 };

    PeerChangeProcessor();
    ~PeerChangeProcessor() override;

    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // The space name, module name and request manager come from the
    // components; the host carries the rest. Either may be missing in a
    // space that takes no role requests.
    void initialize(SpaceComponents* components, PeerChangeHost* host);

    Core::Ref<Core::Exception> processPeerChangeReq(PeerChangeReq* req);
    Core::Ref<Core::Exception> join(SpaceRequest* request);
    Core::Ref<Core::Exception> leave(SpaceRequest* request);
    Core::Ref<Core::Exception> toSeeder(SpaceRequest* request);
    Core::Ref<Core::Exception> toLeech(SpaceRequest* request);
    void setPeerState(SpaceMemberDescriptor::PeerState state);
    SpaceMemberDescriptor::PeerState getPeerState() const { return m_peerState; }
    // A view that changes the local member's seeding is being accepted.
    void acceptingPeerRoleChange(Node* node, SyncType type);
    Core::Ref<Core::Exception> acceptView();
    // The local member's node has been added: its join is complete.
    virtual Core::Ref<Core::Exception> completeJoin();
    // The local member's node has been removed: its leave is complete.
    virtual Core::Ref<Core::Exception> completeLeave();
    // The group ended a change of seeders: the local role moves on.
    Core::Ref<Core::Exception> completeSync();
    Core::Ref<Core::Exception> retryLocalRequest();

    // The sync runs over the host's walk; without a host the sync calls do
    // nothing.
    void setSyncHost(SyncHost* host);
    RedistributionSync* getSync() const { return m_sync.get(); }
    Core::Ref<Core::Exception> startSync(SyncType type);
    // An answer to a sync request sent by this member's walk.
    Core::Ref<Core::Exception> syncAnswered(const Core::ResourceId* requestId);
    void cancelSync();

    uint64_t getLeechCount() const { return m_leechCount; }
    uint64_t getSeederCount() const { return m_seederCount; }
    SpaceRequest* getLocalRequest() const { return m_localRequest.get(); }

private:
    void answer(SpaceRequest* request);
    // Adds delta to the count once per request.
    void count(PeerChangeReq* req, uint64_t& counter, int delta);
    Core::Ref<Core::Exception> badOperation() const;
    bool isOtherRequest(SpaceRequest* request) const;
    // Logs and tells whether another request's change is under way.
    bool ignoresAnother(SpaceRequest* request) const;
    Core::Ref<Core::Exception> startChange(SpaceRequest* request, Core::Ref<Core::Exception> (PeerChangeHost::*post)());
    RequestManager* requestManager() const;
    void answerLocalRequest();

    SpaceComponents* m_components = nullptr;
    PeerChangeHost* m_host = nullptr;
    Core::StringValue m_moduleName;
    Core::StringValue m_spaceName;
    SpaceMemberDescriptor::PeerState m_peerState = SpaceMemberDescriptor::no_peer_state;
    Core::Ref<SpaceRequest> m_localRequest;
    uint64_t m_leechCount = 0;
    uint64_t m_seederCount = 0;
    Core::Ref<RedistributionSync> m_sync;
};
