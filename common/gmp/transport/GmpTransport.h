#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>

#include "common/gmp/GmpRoute.h"
#include "common/gmp/transport/GmpMsg.h"
#include "common/gmp/transport/GmpMsgId.h"
#include "common/space/main/MemberDescriptor.h"
#include "core/collection/TList.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/lang/Value.h"
#include "core/services/basic/MemberId.h"
#include "core/time/Timer.h"

class Group;
class GmpActor;

// The update chain of one metaspace on one member. The manager sends an
// update to the first member of a route; every member passes it on at once,
// and the route ends at the manager, whose receipt means everyone on the way
// has it. The manager then sends a cleanup along the same route. Members keep
// updates until their cleanup, so that a new manager can send them again;
// updates that do not come back within the chain time-out go out again.
// Used only on the membership actor's thread.
class GmpTransport : public Core::Object {
public:
    GmpTransport();
    ~GmpTransport() override;

    // Keeps the name, group and actor; creates the chain timer.
    void init(const Core::StringValue& name, Group* group, GmpActor* actor);
    // Empties the outbox.
    void stop();
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Follows the local member's role. A manager that becomes a member
    // empties its outbox and takes the member role: its old updates are the
    // new manager's to repeat. A member that becomes manager moves itself to
    // the end of the routes it holds and sends them again.
    Core::Ref<Core::Exception> setRole(MemberDescriptor::Role role);
    MemberDescriptor::Role getRole() const { return m_role; }

    // A new update along route (shared, not copied).
    Core::Ref<Core::Exception> sendMsg(const Core::Value& payload, GmpRoute* route);
    // A chained message received (or posted to the local actor). consumed
    // tells the caller not to process its payload.
    Core::Ref<Core::Exception> receiveMsg(bool& consumed, GmpMsg* msg);
    // The update-chain timer expired: outstanding updates go out again.
    Core::Ref<Core::Exception> processChainTimeout();
    Core::Ref<Core::Exception> resendMsg();

    // Takes id off the routes of the outstanding updates.
    Core::Ref<Core::Exception> notifyDrop(const Core::MemberId& id);
    // Moves id to the end of the routes of the outstanding updates.
    Core::Ref<Core::Exception> resetRoute(const Core::MemberId& id);

    Core::Ref<Core::Exception> startUpdateChainTimer();
    void stopUpdateChainTimer();
    Core::Timer* getUpdateChainTimer() const { return m_timer.get(); }

    uint64_t getOutboxSize() const { return m_outbox.size(); }
    const Core::TList<Core::Ref<GmpMsg>>& getOutbox() const { return m_outbox; }
    // The payload of the newest outstanding update.
    const Core::Value& getOutboxBack() const { return m_outbox.back()->getPayload(); }
    uint32_t getDropCount() const { return m_drops; }

private:
    Core::Ref<Core::Exception> createGmpMsgId(Core::Ref<GmpMsgId>& id);
    Core::Ref<Core::Exception> sendToFirst(GmpMsg* msg);
    Core::Ref<Core::Exception> sendToNext(GmpMsg* msg);
    Core::Ref<Core::Exception> sendCleanupMsg(GmpMsg* msg);
    Core::Ref<Core::Exception> cleanupOutbox(GmpMsg* msg);
    void post(GmpMsg* msg);

    Core::StringValue m_name;
    Group* m_group;
    GmpActor* m_actor;
    MemberDescriptor::Role m_role;
    Core::TList<Core::Ref<GmpMsg>> m_outbox;
    Core::Ref<Core::Timer> m_timer;
    std::atomic<uint64_t> m_sequenceNum;
    uint32_t m_drops;
};
