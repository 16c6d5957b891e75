#include "common/space/main/message/GenericManyReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"
#include "core/collection/HashMap.h"

const Core::Type GenericManyReq::TYPE("GenericManyReq");
const Core::TClass<GenericManyReq> GenericManyReq::CLASS(GenericManyReq::TYPE);

using namespace MessageItems;

const MessageItem<GenericManyReq> GenericManyReq::ITEMS[] = {
    objectAs<&GenericManyReq::m_params, Core::HashMap, REQUIRED>(),
};

GenericManyReq::GenericManyReq() = default;

GenericManyReq::GenericManyReq(Core::ResourceId* requestId, Core::Map* params)
    : SpaceReq(requestId, nullptr, 0), m_params(Core::Ref<Core::Map>::share(params)) {}

GenericManyReq::~GenericManyReq() = default;

void GenericManyReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t GenericManyReq::deserialize(Core::Decoder& decoder) {
    return readNested<SpaceReq>(decoder, *this, ITEMS);
}

Core::Ref<Core::Exception> GenericManyReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
