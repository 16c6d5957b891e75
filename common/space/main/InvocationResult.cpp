#include "common/space/main/InvocationResult.h"

#include "core/collection/HashMap.h"

const Core::Type InvocationResult::TYPE("InvocationResult");
const Core::TClass<InvocationResult> InvocationResult::CLASS(InvocationResult::TYPE);

using namespace MessageItems;

const MessageItem<InvocationResult> InvocationResult::ITEMS[] = {
    memberId<&InvocationResult::m_memberId>(),
    // Any kind of map may have been written; it always reads back as a hash
    // map.
    MessageItem<InvocationResult>{
        [](Core::Encoder& e, const InvocationResult& m) { writeObject(e, m.m_resultMap.get()); },
        [](Core::Decoder& d, InvocationResult& m) -> int32_t {
            Core::Ref<Core::Object> read;
            if (readObject(d, ANY_OF_CLASS, read, nullptr, &isObjectOf<Core::Map>) != 0) return -1;
            Core::Map* map = static_cast<Core::Map*>(read.get());
            if (!map || dynamic_cast<Core::HashMap*>(map)) {
                m.m_resultMap = Core::ref_cast<Core::Map>(read);
                return 0;
            }
            Core::Ref<Core::Map> hashed(new Core::HashMap());
            for (Core::MapConstIter it = static_cast<const Core::Map*>(map)->begin(); !it.isEnd(); ++it)
                hashed->insert(*it.key(), *it.value());
            m.m_resultMap = hashed;
            return 0;
        }},
    object<&InvocationResult::m_failure, OPTIONAL>(),
};

InvocationResult::InvocationResult() = default;

InvocationResult::InvocationResult(const Core::MemberId& memberId, Core::Map* resultMap, Core::Exception* failure)
    : m_memberId(memberId),
      m_resultMap(Core::Ref<Core::Map>::share(resultMap)),
      m_failure(Core::Ref<Core::Exception>::share(failure)) {}

InvocationResult::~InvocationResult() = default;

void InvocationResult::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    writeItems(encoder, *this, ITEMS);
    encoder.writeEnd();
}

int32_t InvocationResult::deserialize(Core::Decoder& decoder) {
    if (readHeader(decoder, TYPE) != 0 || readItems(decoder, *this, ITEMS) != 0) return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}
