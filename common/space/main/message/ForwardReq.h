#pragma once

#include <cstdint>

#include "common/space/main/message/SpaceReq.h"

// Carries another request through a member that does not handle it itself:
// a remote client's requests through its proxy, a remote client's
// completions. Beside the request travel the counters and flags of the
// in-flight record that sent it, so that the proxy can run it the same way.
// The base part holds only the forwarded request's id (and a view number
// where the sender sets one).
class ForwardReq : public SpaceReq {
public:
    // The in-flight record's seven counters and six flags, in wire order.
    struct Lives {
        uint32_t m_childIndex = 0;
        int32_t m_lockLives = 0;
        int32_t m_lockLivesLeft = 0;
        int32_t m_protocolLives = 0;
        int32_t m_protocolLivesLeft = 0;
        int32_t m_spaceLives = 0;
        int32_t m_spaceLivesLeft = 0;
        bool m_isRequestRetry = false;
        bool m_removeOnRevisit = false;
        bool m_isLocalClient = false;
        bool m_isTried = false;
        bool m_retryOnChildComplete = false;
        bool m_isSelfManaged = false;
    };

    ForwardReq();
    // Wraps request with every counter 0 and every flag false.
    explicit ForwardReq(SpaceReq* request);
    // Wraps request with the in-flight record's counters and flags.
    ForwardReq(SpaceReq* request, const Lives& lives);
    ~ForwardReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Against another forwarding: the order of the two request ids.
    int64_t compare(const Core::Object* other) const override;
    void serialize(Core::Encoder& encoder) const override;
    // The forwarded request's class is chosen by its name and must be a
    // request.
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;

    SpaceReq* getForwardedReq() const { return m_forwardedReq.get(); }
    const Lives& getLives() const { return m_lives; }
    void setLives(const Lives& lives) { m_lives = lives; }

    static const Core::Type TYPE;
    static const Core::TClass<ForwardReq> CLASS;

private:
    Core::Ref<SpaceReq> m_forwardedReq;
    Lives m_lives;

    static const MessageItem<ForwardReq> ITEMS[];
};
