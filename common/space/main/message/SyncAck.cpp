#include "common/space/main/message/SyncAck.h"

#include <ostream>

#include "common/space/main/message/SpaceRspVisitor.h"

const Core::Type SyncAck::TYPE("SyncAck");
const Core::TClass<SyncAck> SyncAck::CLASS(SyncAck::TYPE);

using namespace MessageItems;

const MessageItem<SyncAck> SyncAck::ITEMS[] = {
    scalar<&SyncAck::m_isOnDemand>(),
};

SyncAck::SyncAck() : m_isOnDemand(false) {}

SyncAck::SyncAck(const SpaceReq* request, bool isOnDemand) : SpaceAck(request), m_isOnDemand(isOnDemand) {}

SyncAck::~SyncAck() = default;

void SyncAck::serialize(Core::Encoder& encoder) const { writeNested<SpaceAck>(encoder, *this, ITEMS); }

int32_t SyncAck::deserialize(Core::Decoder& decoder) { return readNested<SpaceAck>(decoder, *this, ITEMS); }

void SyncAck::streamOut(std::ostream& out, Core::Format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<SyncAck>\n";
    Core::writeIndent(out, indent);
    out << "</SyncAck>";
}

Core::Ref<Core::Exception> SyncAck::accept(SpaceRspVisitor* visitor) { XQ_ACCEPT(visitor, this); }
