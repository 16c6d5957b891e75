#pragma once

#include "common/space/main/message/SpaceReq.h"
#include "core/collection/Map.h"
#include "core/lang/StringValue.h"
#include "core/lang/Value.h"

// A named question about a space: the map's "name" entry names it
// ("tuple_size", "space.get_seeders"), the other entries are its parameters.
// The map is always a TreeMap; a receiver reads no other kind.
class MapReq : public SpaceReq {
public:
    MapReq();
    // Shares map, which must be a TreeMap.
    MapReq(Core::ResourceId* requestId, Core::Map* map);
    // A new map holding only "name" = name.
    MapReq(Core::ResourceId* requestId, const Core::StringValue& name);
    ~MapReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;
    bool isWriteReq() const override { return true; }

    // The value under the text key, or the map's none value.
    const Core::Value& getValue(const Core::StringValue& key) const;
    const Core::Value& getName() const { return getValue("name"); }
    Core::Map* getMap() const { return m_map.get(); }

    static const Core::Type TYPE;
    static const Core::TClass<MapReq> CLASS;

private:
    Core::Ref<Core::Map> m_map;

    static const MessageItem<MapReq> ITEMS[];
};
