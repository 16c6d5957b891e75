#pragma once

#include <iosfwd>

#include "common/space/main/message/SpaceAck.h"

// The answer to a sync, carrying whether the sync was on demand.
class SyncAck : public SpaceAck {
public:
    SyncAck();
    SyncAck(const SpaceReq* request, bool isOnDemand);
    ~SyncAck() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    // "<SyncAck>" and "</SyncAck>"; no field is shown.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    Core::Ref<Core::Exception> accept(SpaceRspVisitor* visitor) override;

    bool isOnDemand() const { return m_isOnDemand; }

    static const Core::Type TYPE;
    static const Core::TClass<SyncAck> CLASS;

private:
    bool m_isOnDemand;

    static const MessageItem<SyncAck> ITEMS[];
};
