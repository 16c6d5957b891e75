#include "common/space/main/message/SyncReq.h"

#include <ostream>

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type SyncReq::TYPE("SyncReq");
const Core::TClass<SyncReq> SyncReq::CLASS(SyncReq::TYPE);

using namespace MessageItems;

const MessageItem<SyncReq> SyncReq::ITEMS[] = {
    object<&SyncReq::m_entry, REQUIRED>(),
    scalar<&SyncReq::m_isOnDemand>(),
};

SyncReq::SyncReq() : m_isOnDemand(false) {}

SyncReq::SyncReq(Core::ResourceId* requestId, Entry* entry, bool isOnDemand)
    : SpaceReq(requestId, nullptr, entry ? entry->getDigest() : 0),
      m_entry(Core::Ref<Entry>::share(entry)),
      m_isOnDemand(isOnDemand) {
    if (entry && entry->getValueTuple()) m_keyTuple = entry->getValueTuple()->toKeyTuple();
}

SyncReq::~SyncReq() = default;

void SyncReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t SyncReq::deserialize(Core::Decoder& decoder) { return readNested<SpaceReq>(decoder, *this, ITEMS); }

void SyncReq::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<SyncReq>\n";
    SpaceReq::streamOut(out, format, indent + 1);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "\t<is_on_demand> " << (m_isOnDemand ? "true" : "false") << " </is_on_demand>\n";
    Core::writeIndent(out, indent);
    out << "</SyncReq>";
}

void SyncReq::setTupleDef(Core::TupleDef* def) {
    SpaceReq::setTupleDef(def);
    if (m_entry) m_entry->setTupleDef(def);
}

Core::Ref<Core::Exception> SyncReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
