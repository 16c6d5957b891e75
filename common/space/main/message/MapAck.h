#pragma once

#include "common/space/main/message/MapReq.h"
#include "common/space/main/message/SpaceAck.h"
#include "core/collection/Map.h"

// The answer to a named question: a HashMap of answer entries.
class MapAck : public SpaceAck {
public:
    MapAck();
    explicit MapAck(const MapReq* request);
    ~MapAck() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceRspVisitor* visitor) override;

    Core::Map* getMap() const { return m_map.get(); }

    static const Core::Type TYPE;
    static const Core::TClass<MapAck> CLASS;

private:
    Core::Ref<Core::Map> m_map;

    static const MessageItem<MapAck> ITEMS[];
};
