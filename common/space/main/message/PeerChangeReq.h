#pragma once

#include <cstdint>

#include "common/space/main/message/SpaceReq.h"

// The local request that changes this member's role in a space. It lives
// only on its member: never written, cloned or sent, and it has no name of
// its own (it reports the base's).
class PeerChangeReq : public SpaceReq {
public:
    enum Kind : int32_t {
        JOIN = 0,
        TO_SEEDER = 1,
        TO_LEECH = 2,
        LEAVE = 3,
    };

    PeerChangeReq(Core::ResourceId* requestId, int32_t changeKind, bool isForced);
    ~PeerChangeReq() override;

    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;

    int32_t getChangeKind() const { return m_changeKind; }
    bool isForced() const { return m_isForced; }
    // Set once the role-change processing counted the request, so that a
    // request handled again is not counted twice.
    bool isCounted() const { return m_isCounted; }
    void setCounted(bool v) { m_isCounted = v; }

private:
    int32_t m_changeKind;
    bool m_isForced;
    bool m_isCounted;
};
