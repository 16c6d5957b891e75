#include "common/gmp/transport/GmpMsg.h"

#include <ostream>

#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type GmpMsg::TYPE("GmpMsg");
const Core::TClass<GmpMsg> GmpMsg::CLASS(GmpMsg::TYPE);

void GmpMsg::setPayload(const Core::Value& value) {
    Core::Encoder encoder;
    encoder.initialize(128);
    value.serialize(encoder);
    Core::Decoder decoder(encoder.getBuffer(), encoder.getLength());
    Core::Value copy;
    if (!encoder.hasFailed() && copy.deserialize(decoder, true) == 0) m_payload = copy;
    else m_payload = Core::Value();
}

void GmpMsg::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    if (m_msgId) m_msgId->serialize(encoder);
    else GmpMsgId().serialize(encoder);
    if (m_route) m_route->serialize(encoder);
    else GmpRoute().serialize(encoder);
    m_payload.serialize(encoder);
    encoder.writeUint32(m_kind);
    encoder.writeEnd();
}

int32_t GmpMsg::deserialize(Core::Decoder& decoder) {
    if (decoder.peekTag() == Core::TAG_END) return decoder.decodeSequenceEnd();
    const char* name = nullptr;
    if (decoder.readObjectHeader(name) != 0) return -1;
    Core::Ref<GmpMsgId> id(new GmpMsgId());
    if (id->deserialize(decoder) != 0) return -1;
    Core::Ref<GmpRoute> route(new GmpRoute());
    if (route->deserialize(decoder) != 0) return -1;
    Core::Value payload;
    if (payload.deserialize(decoder, true) != 0) return -1;
    uint32_t kind = 0;
    if (decoder.peekTag() != Core::TAG_END && decoder.readUint32(kind) != 0) return -1;
    if (decoder.decodeSequenceEnd() != 0) return -1;
    m_msgId = id;
    m_route = route;
    m_payload = payload;
    m_kind = kind;
    return 0;
}

void GmpMsg::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<GmpMsg>\n";
    Core::writeIndent(out, indent);
    out << "\t<msg_id>\n";
    if (m_msgId) m_msgId->streamOut(out, format, indent + 1);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "\t</msg_id>\n";
    Core::writeIndent(out, indent);
    out << "\t<route>\n";
    if (m_route) m_route->streamOut(out, format, indent + 1);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "\t</route>\n";
    Core::writeIndent(out, indent);
    out << "</GmpMsg>";
}
