#include "common/space/main/message/TriggerSyncAck.h"

#include <ostream>

#include "common/space/main/message/SpaceRspVisitor.h"

const Core::Type TriggerSyncAck::TYPE("TriggerSyncAck");
const Core::TClass<TriggerSyncAck> TriggerSyncAck::CLASS(TriggerSyncAck::TYPE);

using namespace MessageItems;

const MessageItem<TriggerSyncAck> TriggerSyncAck::ITEMS[] = {
    object<&TriggerSyncAck::m_entry, OPTIONAL>(),
    anyOf<&TriggerSyncAck::m_pendingReq>(),
};

TriggerSyncAck::TriggerSyncAck() = default;

TriggerSyncAck::TriggerSyncAck(const TriggerSyncReq* request, Entry* entry)
    : SpaceAck(request),
      m_entry(Core::Ref<Entry>::share(entry)),
      m_pendingReq(Core::Ref<SpaceReq>::share(request ? request->getPendingReq() : nullptr)) {}

TriggerSyncAck::~TriggerSyncAck() = default;

void TriggerSyncAck::serialize(Core::Encoder& encoder) const { writeNested<SpaceAck>(encoder, *this, ITEMS); }

int32_t TriggerSyncAck::deserialize(Core::Decoder& decoder) {
    return readNested<SpaceAck>(decoder, *this, ITEMS);
}

void TriggerSyncAck::streamOut(std::ostream& out, Core::Format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<TriggerSyncAck>\n";
    Core::writeIndent(out, indent);
    out << "</TriggerSyncAck>";
}

void TriggerSyncAck::setTupleDef(Core::TupleDef* def) {
    SpaceAck::setTupleDef(def);
    if (m_entry) m_entry->setTupleDef(def);
    if (m_pendingReq) m_pendingReq->setTupleDef(def);
}

Core::Ref<Core::Exception> TriggerSyncAck::accept(SpaceRspVisitor* visitor) { XQ_ACCEPT(visitor, this); }
