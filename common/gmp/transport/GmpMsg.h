#pragma once

#include <cstdint>
#include <iosfwd>

#include "common/gmp/GmpRoute.h"
#include "common/gmp/transport/GmpMsgId.h"
#include "core/lang/Object.h"
#include "core/lang/Value.h"

// A message on the update chain: an update (a membership map as payload) or
// the cleanup that tells the members to forget the update of the same id.
class GmpMsg : public Core::Object {
public:
    enum Kind : uint32_t { UPDATE = 0, CLEANUP = 1 };

    GmpMsg() : m_kind(UPDATE) {}
    GmpMsg(GmpMsgId* id, GmpRoute* route, uint32_t kind)
        : m_msgId(Core::Ref<GmpMsgId>::share(id)), m_route(Core::Ref<GmpRoute>::share(route)), m_kind(kind) {}

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Keeps a deep copy, so that the update never shares the caller's
    // objects (which may change before the update is sent again).
    void setPayload(const Core::Value& value);
    void clearPayload() { m_payload = Core::Value(); }
    const Core::Value& getPayload() const { return m_payload; }
    GmpMsgId* getMsgId() const { return m_msgId.get(); }
    GmpRoute* getRoute() const { return m_route.get(); }
    uint32_t getKind() const { return m_kind; }
    void setKind(uint32_t kind) { m_kind = kind; }

    static const Core::Type TYPE;
    static const Core::TClass<GmpMsg> CLASS;

private:
    Core::Ref<GmpMsgId> m_msgId;
    Core::Ref<GmpRoute> m_route;
    Core::Value m_payload;
    uint32_t m_kind;
};
