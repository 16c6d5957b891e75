#include "common/space/main/message/GenericAck.h"

#include "common/space/main/message/SpaceRspVisitor.h"
#include "core/collection/HashMap.h"

const Core::Type GenericAck::TYPE("GenericAck");
const Core::TClass<GenericAck> GenericAck::CLASS(GenericAck::TYPE);

using namespace MessageItems;

const MessageItem<GenericAck> GenericAck::ITEMS[] = {
    memberId<&GenericAck::m_memberId>(),
    objectAs<&GenericAck::m_resultMap, Core::HashMap, REQUIRED>(),
};

GenericAck::GenericAck() : m_resultMap(new Core::HashMap()) {}

GenericAck::GenericAck(const GenericReq* request, const Core::MemberId& memberId)
    : SpaceAck(request), m_memberId(memberId), m_resultMap(new Core::HashMap()) {}

GenericAck::~GenericAck() = default;

void GenericAck::serialize(Core::Encoder& encoder) const { writeNested<SpaceAck>(encoder, *this, ITEMS); }

int32_t GenericAck::deserialize(Core::Decoder& decoder) { return readNested<SpaceAck>(decoder, *this, ITEMS); }

Core::Ref<Core::Exception> GenericAck::accept(SpaceRspVisitor* visitor) { XQ_ACCEPT(visitor, this); }
