#include "common/space/main/message/PutUpdate.h"

#include <ostream>

#include "common/space/main/message/SpaceUpdateVisitor.h"

const Core::Type PutUpdate::TYPE("PutUpdate");
const Core::TClass<PutUpdate> PutUpdate::CLASS(PutUpdate::TYPE);

using namespace MessageItems;

const MessageItem<PutUpdate> PutUpdate::ITEMS[] = {
    textIfPresent<&PutUpdate::m_spaceName, PutUpdate>(),
    object<&PutUpdate::m_newEntry, REQUIRED>(),
    object<&PutUpdate::m_oldEntry, OPTIONAL>(),
};

PutUpdate::PutUpdate() : SpaceUpdate() {}

PutUpdate::~PutUpdate() = default;

void PutUpdate::serialize(Core::Encoder& encoder) const { writeFlat(encoder, *this, ITEMS); }

int32_t PutUpdate::deserialize(Core::Decoder& decoder) { return readFlat(decoder, *this, ITEMS); }

void PutUpdate::setTupleDef(Core::TupleDef* def) {
    if (m_newEntry) m_newEntry->setTupleDef(def);
    if (m_oldEntry) m_oldEntry->setTupleDef(def);
}

Core::ResourceId* PutUpdate::getEntryId() const { return m_newEntry ? m_newEntry->getEntryId() : nullptr; }

Core::Tuple* PutUpdate::getTuple() const { return m_newEntry ? m_newEntry->getValueTuple() : nullptr; }

Core::Ref<Core::Exception> PutUpdate::accept(SpaceUpdateVisitor* visitor) { XQ_ACCEPT(visitor, this); }

Core::Ref<PutUpdate> PutUpdate::copy() const {
    Core::Ref<PutUpdate> update(new PutUpdate());
    update->m_newEntry = m_newEntry;
    update->m_oldEntry = m_oldEntry;
    return update;
}

void PutUpdate::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<PutUpdate>\n";
    Core::writeIndent(out, indent);
    out << "\t<new_entry>\n";
    if (m_newEntry) m_newEntry->streamOut(out, format, indent + 2);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "\t</new_entry>\n";
    Core::writeIndent(out, indent);
    if (m_oldEntry) {
        out << "\t<old_entry>\n";
        m_oldEntry->streamOut(out, format, indent + 2);
        out << "\n";
        Core::writeIndent(out, indent);
        out << "\t</old_entry>\n";
    } else {
        out << "\t<old_entry> null </old_entry>\n";
    }
    Core::writeIndent(out, indent);
    out << "</PutUpdate>";
}
