#include "common/space/main/message/TakeUpdate.h"

#include <ostream>

#include "common/space/main/message/SpaceUpdateVisitor.h"

const Core::Type TakeUpdate::TYPE("TakeUpdate");
const Core::TClass<TakeUpdate> TakeUpdate::CLASS(TakeUpdate::TYPE);

using namespace MessageItems;

const MessageItem<TakeUpdate> TakeUpdate::ITEMS[] = {
    textIfPresent<&TakeUpdate::m_spaceName, TakeUpdate>(),
    object<&TakeUpdate::m_oldEntry, REQUIRED>(),
    scalar<&TakeUpdate::m_doEvict>(),
    scalar<&TakeUpdate::m_doExpire>(),
    scalar<&TakeUpdate::m_doClear>(),
};

TakeUpdate::TakeUpdate() : SpaceUpdate(), m_doEvict(false), m_doExpire(false), m_doClear(false) {}

TakeUpdate::~TakeUpdate() = default;

void TakeUpdate::serialize(Core::Encoder& encoder) const { writeFlat(encoder, *this, ITEMS); }

int32_t TakeUpdate::deserialize(Core::Decoder& decoder) { return readFlat(decoder, *this, ITEMS); }

void TakeUpdate::setTupleDef(Core::TupleDef* def) {
    if (m_oldEntry) m_oldEntry->setTupleDef(def);
}

Core::ResourceId* TakeUpdate::getEntryId() const { return m_oldEntry ? m_oldEntry->getEntryId() : nullptr; }

Core::Tuple* TakeUpdate::getTuple() const { return m_oldEntry ? m_oldEntry->getValueTuple() : nullptr; }

Core::Ref<Core::Exception> TakeUpdate::accept(SpaceUpdateVisitor* visitor) { XQ_ACCEPT(visitor, this); }

void TakeUpdate::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<TakeUpdate>\n";
    Core::writeIndent(out, indent);
    out << "\t<old_entry>\n";
    if (m_oldEntry) m_oldEntry->streamOut(out, format, indent + 1);
    Core::writeIndent(out, indent);
    out << "\t</old_entry>\n";
    Core::writeIndent(out, indent);
    out << "</TakeUpdate>";
}
