#include "common/space/main/message/MapAck.h"

#include "common/space/main/message/SpaceRspVisitor.h"
#include "core/collection/HashMap.h"

const Core::Type MapAck::TYPE("MapAck");
const Core::TClass<MapAck> MapAck::CLASS(MapAck::TYPE);

using namespace MessageItems;

const MessageItem<MapAck> MapAck::ITEMS[] = {
    objectAs<&MapAck::m_map, Core::HashMap, REQUIRED>(),
};

MapAck::MapAck() : m_map(new Core::HashMap()) {}

MapAck::MapAck(const MapReq* request) : SpaceAck(request), m_map(new Core::HashMap()) {}

MapAck::~MapAck() = default;

void MapAck::serialize(Core::Encoder& encoder) const { writeNested<SpaceAck>(encoder, *this, ITEMS); }

int32_t MapAck::deserialize(Core::Decoder& decoder) { return readNested<SpaceAck>(decoder, *this, ITEMS); }

Core::Ref<Core::Exception> MapAck::accept(SpaceRspVisitor* visitor) { XQ_ACCEPT(visitor, this); }
