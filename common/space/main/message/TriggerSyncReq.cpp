#include "common/space/main/message/TriggerSyncReq.h"

#include <ostream>

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type TriggerSyncReq::TYPE("TriggerSyncReq");
const Core::TClass<TriggerSyncReq> TriggerSyncReq::CLASS(TriggerSyncReq::TYPE);

using namespace MessageItems;

const MessageItem<TriggerSyncReq> TriggerSyncReq::ITEMS[] = {
    anyOf<&TriggerSyncReq::m_pendingReq>(),
};

TriggerSyncReq::TriggerSyncReq() = default;

TriggerSyncReq::TriggerSyncReq(Core::ResourceId* requestId, Core::Tuple* keyTuple)
    : SpaceReq(requestId, keyTuple, keyTuple ? keyTuple->getDigest() : 0) {}

TriggerSyncReq::~TriggerSyncReq() = default;

void TriggerSyncReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t TriggerSyncReq::deserialize(Core::Decoder& decoder) {
    return readNested<SpaceReq>(decoder, *this, ITEMS);
}

void TriggerSyncReq::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<TriggerSyncReq>\n";
    SpaceReq::streamOut(out, format, indent + 1);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "</TriggerSyncReq>";
}

void TriggerSyncReq::setTupleDef(Core::TupleDef* def) {
    SpaceReq::setTupleDef(def);
    if (m_pendingReq) m_pendingReq->setTupleDef(def);
}

Core::Ref<Core::Exception> TriggerSyncReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
