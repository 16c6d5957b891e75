#include "common/space/main/message/MapReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"
#include "core/collection/TreeMap.h"

const Core::Type MapReq::TYPE("MapReq");
const Core::TClass<MapReq> MapReq::CLASS(MapReq::TYPE);

using namespace MessageItems;

const MessageItem<MapReq> MapReq::ITEMS[] = {
    objectAs<&MapReq::m_map, Core::TreeMap, REQUIRED>(),
};

MapReq::MapReq() : m_map(new Core::TreeMap()) {}

MapReq::MapReq(Core::ResourceId* requestId, Core::Map* map)
    : SpaceReq(requestId, nullptr, 0), m_map(Core::Ref<Core::Map>::share(map)) {}

MapReq::MapReq(Core::ResourceId* requestId, const Core::StringValue& name)
    : SpaceReq(requestId, nullptr, 0), m_map(new Core::TreeMap()) {
    m_map->insert(Core::Value("name"), Core::Value::fromString(name));
}

MapReq::~MapReq() = default;

void MapReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t MapReq::deserialize(Core::Decoder& decoder) { return readNested<SpaceReq>(decoder, *this, ITEMS); }

const Core::Value& MapReq::getValue(const Core::StringValue& key) const {
    return *m_map->getValue(Core::Value::fromString(key));
}

Core::Ref<Core::Exception> MapReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
