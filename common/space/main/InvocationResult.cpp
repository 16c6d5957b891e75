#include "common/space/main/InvocationResult.h"

#include "core/collection/HashMap.h"

const Core::Type InvocationResult::TYPE("InvocationResult");
const Core::TClass<InvocationResult> InvocationResult::CLASS(InvocationResult::TYPE);

using namespace MessageItems;

const MessageItem<InvocationResult> InvocationResult::ITEMS[] = {
    memberId<&InvocationResult::m_memberId>(),
    objectAs<&InvocationResult::m_resultMap, Core::HashMap, OPTIONAL>(),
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
