#include "common/space/main/message/SpaceNack.h"

#include <ostream>

#include "common/space/main/message/SpaceRspVisitor.h"

const Core::Type SpaceNack::TYPE("SpaceNack");
const Core::TClass<SpaceNack> SpaceNack::CLASS(SpaceNack::TYPE);

using namespace MessageItems;

const MessageItem<SpaceNack> SpaceNack::ITEMS[] = {
    object<&SpaceNack::m_exception, REQUIRED>(),
    scalar<&SpaceNack::m_undoOnFailure>(),
};

SpaceNack::SpaceNack() : m_undoOnFailure(false) {}

SpaceNack::SpaceNack(const SpaceReq* request, Core::Exception* error)
    : SpaceRsp(request),
      m_exception(error ? error->copy() : nullptr),
      m_undoOnFailure(request && request->isUndoOnFailure()) {}

SpaceNack::SpaceNack(Core::Exception* error)
    : m_exception(error ? error->copy() : nullptr), m_undoOnFailure(false) {}

SpaceNack::~SpaceNack() = default;

void SpaceNack::serialize(Core::Encoder& encoder) const {
    if (!isWritable(encoder)) return;
    encoder.writeObjectHeader(TYPE.getName());
    SpaceRsp::serialize(encoder);
    writeItems(encoder, *this, ITEMS);
    encoder.writeEnd();
}

int32_t SpaceNack::deserialize(Core::Decoder& decoder) {
    if (readHeader(decoder, TYPE) != 0) return -1;
    if (SpaceRsp::deserialize(decoder) != 0) return -1;
    if (readItems(decoder, *this, ITEMS) != 0) return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void SpaceNack::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<SpaceNack>\n";
    Core::writeIndent(out, indent);
    out << "\t<exception>\n";
    if (m_exception) m_exception->streamOut(out, format, indent + 2);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "\t</exception>\n";
    Core::writeIndent(out, indent);
    out << "\t<undo_on_failure> " << (m_undoOnFailure ? 1 : 0) << " </undo_on_failure>\n";
    Core::writeIndent(out, indent);
    out << "</SpaceNack>";
}

Core::Ref<Core::Exception> SpaceNack::accept(SpaceRspVisitor* visitor) { XQ_ACCEPT(visitor, this); }
