#include "common/space/main/PersistedEntry.h"

#include <cstring>

#include "common/space/main/EntryCodec.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type PersistedEntry::TYPE("PersistedEntry");
const Core::TClass<PersistedEntry> PersistedEntry::CLASS(PersistedEntry::TYPE);

PersistedEntry::PersistedEntry() : m_ttl(-1), m_entryTime(0) {}

PersistedEntry::~PersistedEntry() = default;

void PersistedEntry::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    if (m_valueTuple) m_valueTuple->serialize(encoder); else encoder.writeNone();
    encoder.writeInt64(m_ttl);
    if (m_entryId) m_entryId->serialize(encoder);
    encoder.writeInt64(m_entryTime);
    encoder.writeEnd();
}

int32_t PersistedEntry::deserialize(Core::Decoder& decoder) {
    if (EntryCodec::readHeader(decoder, TYPE) != 0) return -1;
    // A new tuple that keeps the held tuple's definition: the held one may
    // be shared.
    Core::Ref<Core::Tuple> tuple(new Core::Tuple(m_valueTuple ? m_valueTuple->getTupleDef() : nullptr));
    if (tuple->deserialize(decoder) != 0) return -1;
    m_valueTuple = tuple;
    if (EntryCodec::readKept(decoder, &Core::Decoder::readInt64, m_ttl) != 0) return -1;

    // The id is optional and has no null form: only an object stands for it.
    const int32_t tag = decoder.peekTag();
    if (tag == Core::TAG_OBJECT_HEADER) {
        const char* idName = nullptr;
        if (decoder.peekObjectHeader(idName) != 0 ||
            std::strcmp(idName, Core::ResourceId::TYPE.getName()) != 0)
            return -1;
        Core::Ref<Core::ResourceId> id(new Core::ResourceId());
        if (id->deserialize(decoder) != 0) return -1;
        m_entryId = id;
    } else if (tag < 0 || tag > Core::TAG_END) {
        return -1;
    }

    if (EntryCodec::readKept(decoder, &Core::Decoder::readInt64, m_entryTime) != 0) return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}
